use framework "Foundation"

on runCommand(params)
	set promptValue to my argumentValue(params, "prompt")
	if promptValue is missing value then error "Enter a prompt."
	set promptText to my normalizedText(promptValue as text)
	if promptText is "" then error "Enter a prompt."
	set modeValue to my argumentValue(params, "mode")
	if modeValue is missing value then set modeValue to "ChatGPT"
	set modeText to (current application's NSString's stringWithString:(my normalizedText(modeValue as text)))'s lowercaseString() as text
	if modeText is "codex" then
		set {modeKey, modeName} to {"codex", "Codex"}
	else if modeText is in {"chatgpt", "chat gpt", "chat"} then
		set {modeKey, modeName} to {"chat", "ChatGPT"}
	else
		error "Choose ChatGPT or Codex."
	end if
	open location "codex://threads/new?mode=" & modeKey & "&prompt=" & my percentEncoded(promptText)
	set appProcess to my assistantProcess()
	try
		tell application "System Events" to set value of attribute "AXManualAccessibility" of appProcess to true
	end try
	set lastValue to missing value
	set deadline to (my nowMs()) + 8000
	repeat
		set lastValue to my focusedValue(appProcess)
		if lastValue is not missing value and lastValue = promptText then exit repeat
		if (my nowMs()) > deadline then
			if lastValue is missing value then error "The ChatGPT app did not open a chat with the prompt. Nothing was sent."
			error "The composer is showing different wording than the prompt, so nothing was sent. The draft is waiting in the ChatGPT app."
		end if
		delay 0.05
	end repeat
	tell application "System Events"
		if not (frontmost of appProcess) then error "The ChatGPT app is not frontmost. Nothing was sent."
		try
			set focusedElement to value of attribute "AXFocusedUIElement" of appProcess
			set focusedRole to value of attribute "AXRole" of focusedElement
		on error
			error "The composer lost focus. Nothing was sent."
		end try
		if focusedRole is not "AXTextArea" then error "The composer lost focus. Nothing was sent."
		tell appProcess to key code 36
	end tell
	set clearCount to 0
	set deadline to (my nowMs()) + 5000
	repeat
		set currentValue to my focusedValue(appProcess)
		if currentValue is not missing value and currentValue = promptText then
			set clearCount to 0
		else
			set clearCount to clearCount + 1
			if clearCount ≥ 2 then return "Sent to " & modeName & "."
		end if
		if (my nowMs()) > deadline then error "The prompt is waiting in the composer but it did not send. Send it manually."
		delay 0.05
	end repeat
end runCommand

on assistantProcess()
	tell application "System Events"
		try
			set namedProcess to process "ChatGPT"
			if bundle identifier of namedProcess is "com.openai.codex" then return namedProcess
		end try
		repeat 60 times
			set matches to (every process whose bundle identifier is "com.openai.codex")
			if matches is not {} then return item 1 of matches
			delay 0.1
		end repeat
	end tell
	error "The ChatGPT app did not start."
end assistantProcess

on focusedValue(appProcess)
	try
		tell application "System Events"
			set focusedElement to value of attribute "AXFocusedUIElement" of appProcess
			set focusedText to value of attribute "AXValue" of focusedElement
		end tell
		if focusedText is missing value then return missing value
		return my normalizedText(focusedText as text)
	on error
		return missing value
	end try
end focusedValue

on normalizedText(theText)
	set nsText to current application's NSString's stringWithString:theText
	set nsText to nsText's stringByReplacingOccurrencesOfString:"[[:space:]]+" withString:" " options:(current application's NSRegularExpressionSearch) range:{0, nsText's |length|()}
	return (nsText's stringByTrimmingCharactersInSet:(current application's NSCharacterSet's whitespaceAndNewlineCharacterSet())) as text
end normalizedText

on percentEncoded(theText)
	set allowed to current application's NSCharacterSet's characterSetWithCharactersInString:"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
	return ((current application's NSString's stringWithString:theText)'s stringByAddingPercentEncodingWithAllowedCharacters:allowed) as text
end percentEncoded

on nowMs()
	return ((current application's NSProcessInfo's processInfo()'s systemUptime()) as real) * 1000
end nowMs
