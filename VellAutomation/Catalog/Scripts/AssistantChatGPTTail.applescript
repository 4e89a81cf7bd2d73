on chatLink(selectedKey, encodedPrompt)
	return "codex://threads/new?mode=" & selectedKey & "&prompt=" & encodedPrompt
end chatLink

on modeKey(modeText)
	set collapsed to (current application's NSString's stringWithString:(my comparableText(modeText)))'s lowercaseString() as text
	if collapsed is "codex" then return "codex"
	if collapsed is in {"chatgpt", "chat gpt", "chat"} then return "chat"
	error "Choose ChatGPT or Codex."
end modeKey

on modeName(selectedKey)
	if selectedKey is "codex" then return "Codex"
	return "ChatGPT"
end modeName

on assistantProcess()
	tell application "System Events"
		try
			set namedProcess to process "ChatGPT"
			if bundle identifier of namedProcess is "com.openai.codex" then return namedProcess
		on error errorMessage number errorNumber
			if errorNumber is -1743 or errorNumber is -1719 then error "ChatGPT access was denied." number errorNumber
		end try
		repeat 60 times
			set matches to (every process whose bundle identifier is "com.openai.codex")
			if matches is not {} then return item 1 of matches
			delay 0.1
		end repeat
	end tell
	error "The ChatGPT app did not start."
end assistantProcess
