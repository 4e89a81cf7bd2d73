use framework "Foundation"

on runCommand(params)
	set promptValue to my argumentValue(params, "prompt")
	if promptValue is missing value then error "Enter a prompt."
	set promptText to promptValue as text
	if my comparableText(promptText) is "" then error "Enter a prompt."
	set modeValue to my argumentValue(params, "mode")
	if modeValue is missing value then set modeValue to "DEFAULT_MODE"
	set selectedKey to my modeKey(modeValue as text)
	open location my chatLink(selectedKey, my percentEncoded(promptText))
	set appProcess to my assistantProcess()
	my prepareAccessibility(appProcess)
	my waitForComposer(appProcess, promptText)
	return my sendPrompt(appProcess, promptText, my modeName(selectedKey))
end runCommand

on waitForComposer(appProcess, promptText)
	set readyDeadline to (my nowMs()) + 8000
	set nextSearch to 0
	set observed to missing value
	repeat
		if my isFrontmost(appProcess) then
			set observed to my focusedValue(appProcess, promptText)
			if my sameText(observed, promptText) then return
			if (my nowMs()) ≥ nextSearch then
				set composer to my matchingComposer(appProcess, promptText, readyDeadline)
				if composer is not missing value and my isFrontmost(appProcess) then my focusComposer(composer)
				set nextSearch to (my nowMs()) + 500
			end if
		end if
		if (my nowMs()) > readyDeadline then exit repeat
		delay 0.05
	end repeat
	if not my isFrontmost(appProcess) then error "APP_NAME is not in front. Nothing was sent. Bring it forward and try again."
	if observed is missing value then error "Vell could not find the APP_NAME text box. Nothing was sent. Open a chat in APP_NAME and try again."
	error "The APP_NAME text box does not contain the exact prompt. Nothing was sent. Check the draft in APP_NAME."
end waitForComposer

on matchingComposer(appProcess, promptText, readyDeadline)
	set focusedWindow to my axAttribute(appProcess, "AXFocusedWindow")
	if focusedWindow is missing value then return missing value
	set searchDeadline to (my nowMs()) + 1500
	set queue to {focusedWindow}
	set visited to 0
	set found to missing value
	repeat while queue is not {}
		if visited ≥ 200 or (my nowMs()) > searchDeadline or (my nowMs()) > readyDeadline then return missing value
		set uiElement to item 1 of queue
		set queue to rest of queue
		set visited to visited + 1
		if my axAttribute(uiElement, "AXRole") is "AXTextArea" then
			if my sameText(my composerValue(uiElement, promptText), promptText) and my axAttribute(uiElement, "AXEnabled") is not false then
				if found is not missing value then error "More than one APP_NAME text box matches the prompt. Nothing was sent. Select the intended text box and try again."
				set found to uiElement
			end if
		else
			set childList to my axAttribute(uiElement, "AXChildren")
			if childList is not missing value then set queue to queue & childList
		end if
	end repeat
	return found
end matchingComposer

on sendPrompt(appProcess, promptText, modeName)
	if not my isFrontmost(appProcess) then error "APP_NAME is not in front. Nothing was sent."
	if not my sameText(my focusedValue(appProcess, promptText), promptText) then error "The APP_NAME draft or focus changed. Nothing was sent. Check the text box and try again."
	if not my isFrontmost(appProcess) then error "APP_NAME is not in front. Nothing was sent."
	my pressReturn(appProcess)
	return "Opened in " & modeName & "."
end sendPrompt

on focusedValue(appProcess, promptText)
	set uiElement to my axAttribute(appProcess, "AXFocusedUIElement")
	if uiElement is missing value then return missing value
	if my axAttribute(uiElement, "AXRole") is not "AXTextArea" then return missing value
	return my composerValue(uiElement, promptText)
end focusedValue

on composerValue(uiElement, promptText)
	set valueAsRead to my axAttribute(uiElement, "AXValue")
	if my sameText(valueAsRead, promptText) then return valueAsRead
	set childList to my axAttribute(uiElement, "AXChildren")
	if childList is missing value or childList is {} or (count of childList) > 200 then return valueAsRead
	set readDeadline to (my nowMs()) + 1500
	set paragraphTexts to {}
	repeat with child in childList
		if (my nowMs()) > readDeadline then return valueAsRead
		set child to contents of child
		if my axAttribute(child, "AXRole") is "AXGroup" then
			set grandchildren to my axAttribute(child, "AXChildren")
			if grandchildren is missing value or (count of grandchildren) is not 1 then return valueAsRead
			set child to item 1 of grandchildren
		end if
		if my axAttribute(child, "AXRole") is not "AXStaticText" then return valueAsRead
		set childValue to my axAttribute(child, "AXValue")
		if childValue is missing value then return valueAsRead
		set end of paragraphTexts to childValue as text
	end repeat
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to linefeed
	set joined to paragraphTexts as text
	set AppleScript's text item delimiters to savedDelimiters
	return joined
end composerValue

on axAttribute(uiElement, attributeName)
	try
		tell application "System Events" to return value of attribute attributeName of uiElement
	on error errorMessage number errorNumber
		if errorNumber is -1728 then return missing value
		error "Vell could not read the APP_NAME text box." number errorNumber
	end try
end axAttribute

on prepareAccessibility(appProcess)
	try
		tell application "System Events" to set value of attribute "AXManualAccessibility" of appProcess to true
	on error errorMessage number errorNumber
		if errorNumber is -1743 or errorNumber is -1719 then error "APP_NAME access was denied." number errorNumber
	end try
end prepareAccessibility

on focusComposer(composer)
	tell application "System Events" to FOCUS_ACTION
end focusComposer

on isFrontmost(appProcess)
	try
		tell application "System Events" to return frontmost of appProcess
	on error
		return false
	end try
end isFrontmost

on pressReturn(appProcess)
	tell application "System Events" to tell appProcess to key code 36
end pressReturn

on sameText(observed, promptText)
	if observed is missing value then return false
	set observedText to current application's NSString's stringWithString:(my canonicalLineEndings(observed as text))
	set promptText to my canonicalLineEndings(promptText as text)
	if (observedText's isEqualToString:promptText) as boolean then return true
	if promptText ends with linefeed then return false
	return (observedText's isEqualToString:(promptText & linefeed)) as boolean
end sameText

on canonicalLineEndings(theText)
	set nsText to current application's NSString's stringWithString:theText
	set nsText to nsText's stringByReplacingOccurrencesOfString:(return & linefeed) withString:linefeed
	return (nsText's stringByReplacingOccurrencesOfString:return withString:linefeed) as text
end canonicalLineEndings

on nowMs()
	return ((current application's NSProcessInfo's processInfo()'s systemUptime()) as real) * 1000
end nowMs

on comparableText(theText)
	set nsText to current application's NSString's stringWithString:theText
	set nsText to nsText's stringByReplacingOccurrencesOfString:"[[:space:]]+" withString:" " options:(current application's NSRegularExpressionSearch) range:{0, nsText's |length|()}
	return (nsText's stringByTrimmingCharactersInSet:(current application's NSCharacterSet's whitespaceAndNewlineCharacterSet())) as text
end comparableText

on percentEncoded(theText)
	set allowed to current application's NSCharacterSet's characterSetWithCharactersInString:"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
	return ((current application's NSString's stringWithString:theText)'s stringByAddingPercentEncodingWithAllowedCharacters:allowed) as text
end percentEncoded
