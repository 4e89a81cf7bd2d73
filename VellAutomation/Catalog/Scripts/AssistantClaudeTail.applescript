on chatLink(selectedKey, encodedPrompt)
	if selectedKey is "cowork" then return "claude://cowork/new?q=" & encodedPrompt
	if selectedKey is "code" then return "claude://code/new?q=" & encodedPrompt
	return "claude://claude.ai/new?surface=chat&q=" & encodedPrompt
end chatLink

on modeKey(modeText)
	set collapsed to (current application's NSString's stringWithString:(my comparableText(modeText)))'s lowercaseString() as text
	if collapsed is in {"cowork", "claude cowork", "co-work"} then return "cowork"
	if collapsed is in {"code", "claude code"} then return "code"
	if collapsed is in {"claude", "chat", "claude chat"} then return "chat"
	error "Choose Claude, Cowork or Code."
end modeKey

on modeName(selectedKey)
	if selectedKey is "cowork" then return "Claude Cowork"
	if selectedKey is "code" then return "Claude Code"
	return "Claude"
end modeName

on assistantProcess()
	tell application "System Events"
		try
			set namedProcess to process "Claude"
			if bundle identifier of namedProcess is "com.anthropic.claudefordesktop" then return namedProcess
		on error errorMessage number errorNumber
			if errorNumber is -1743 or errorNumber is -1719 then error "Claude access was denied." number errorNumber
		end try
		repeat 80 times
			set matches to (every process whose bundle identifier is "com.anthropic.claudefordesktop")
			if matches is not {} then return item 1 of matches
			delay 0.1
		end repeat
	end tell
	error "The Claude app did not start."
end assistantProcess
