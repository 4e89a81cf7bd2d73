use framework "AppKit"

on runCommand(params)
	set nameValue to my argumentValue(params, "app_name")
	if nameValue is missing value then error "Choose an app to open."
	set requested to my trimmed(nameValue as text)
	if requested is "" then error "Choose an app to open."
	if requested contains "/" or requested contains ":" then error "Use an app name, not a path or URL."
	if (count of characters of requested) > 80 then error "Use a shorter app name."
	set workspace to current application's NSWorkspace's sharedWorkspace()
	set normalizedRequest to my normalizedName(requested)
	if normalizedRequest is in {"browser", "webbrowser", "defaultbrowser", "defaultwebbrowser"} then
		set probe to current application's NSURL's URLWithString:"https://example.com"
		set browserURL to workspace's URLForApplicationToOpenURL:probe
		if browserURL is missing value then error "No default browser is set."
		set targetPath to (browserURL's |path|()) as text
	else
		set entries to my installedApplications()
		set fullPath to workspace's fullPathForApplication:requested
		if fullPath is not missing value then
			set entry to my applicationEntry(fullPath as text)
			if entry is not missing value then set end of entries to entry
		end if
		set targetPath to my bestMatch(normalizedRequest, entries)
	end if
	set targetURL to current application's NSURL's fileURLWithPath:targetPath
	set opened to workspace's openURL:targetURL
	if not (opened as boolean) then error "The app could not be opened."
	return "Opened " & (((current application's NSString's stringWithString:targetPath)'s lastPathComponent()'s stringByDeletingPathExtension()) as text)
end runCommand

on trimmed(theText)
	set nsText to current application's NSString's stringWithString:theText
	return (nsText's stringByTrimmingCharactersInSet:(current application's NSCharacterSet's whitespaceAndNewlineCharacterSet())) as text
end trimmed

on normalizedName(theText)
	set nsText to (current application's NSString's stringWithString:theText)'s lowercaseString()
	if (nsText's hasSuffix:".app") as boolean then set nsText to nsText's substringToIndex:((nsText's |length|()) - 4)
	set nsText to nsText's stringByFoldingWithOptions:(current application's NSDiacriticInsensitiveSearch) locale:(current application's NSLocale's currentLocale())
	set nsText to nsText's stringByReplacingOccurrencesOfString:"[^\\p{L}\\p{N}]" withString:"" options:(current application's NSRegularExpressionSearch) range:{0, nsText's |length|()}
	return nsText as text
end normalizedName

on applicationEntry(appPath)
	set appBundle to current application's NSBundle's bundleWithPath:appPath
	if appBundle is missing value then return missing value
	set identifier to appBundle's bundleIdentifier()
	if identifier is missing value then return missing value
	set fileName to ((current application's NSString's stringWithString:appPath)'s lastPathComponent()'s stringByDeletingPathExtension()) as text
	set displayName to appBundle's objectForInfoDictionaryKey:"CFBundleDisplayName"
	if displayName is missing value then set displayName to appBundle's objectForInfoDictionaryKey:"CFBundleName"
	if displayName is missing value then
		set displayName to fileName
	else
		set displayName to displayName as text
	end if
	set identifierParts to (identifier's componentsSeparatedByString:".") as list
	return {fileName:fileName, displayName:displayName, appPath:appPath, identifierTail:(last item of identifierParts) as text}
end applicationEntry

on installedApplications()
	set fileManager to current application's NSFileManager's defaultManager()
	set roots to {"/Applications", ((current application's NSHomeDirectory()) as text) & "/Applications", "/System/Applications", "/System/Library/CoreServices/Applications"}
	set entries to {}
	repeat with rootPath in roots
		set rootURL to current application's NSURL's fileURLWithPath:(rootPath as text)
		set walker to fileManager's enumeratorAtURL:rootURL includingPropertiesForKeys:{} options:(current application's NSDirectoryEnumerationSkipsHiddenFiles) errorHandler:(missing value)
		if walker is not missing value then
			repeat
				set itemURL to walker's nextObject()
				if itemURL is missing value then exit repeat
				if ((itemURL's pathExtension()) as text) is "app" then
					set entry to my applicationEntry((itemURL's |path|()) as text)
					if entry is not missing value then set end of entries to entry
					walker's skipDescendants()
				else if (walker's level()) as integer ≥ 3 then
					walker's skipDescendants()
				end if
			end repeat
		end if
	end repeat
	return entries
end installedApplications

on bestMatch(query, entries)
	if query is "" then error "Choose an app to open."
	set bestScore to 0
	set bestPaths to {}
	set bestNames to {}
	repeat with entry in entries
		set score to my matchScore(query, fileName of entry)
		set displayScore to my matchScore(query, displayName of entry)
		if displayScore > 0 then set displayScore to displayScore + 1
		if displayScore > score then set score to displayScore
		if query is my normalizedName(identifierTail of entry) and score < 90 then set score to 90
		if score > bestScore then
			set bestScore to score
			set bestPaths to {appPath of entry}
			set bestNames to {fileName of entry}
		else if score = bestScore and score > 0 and (appPath of entry) is not in bestPaths then
			set end of bestPaths to appPath of entry
			set end of bestNames to fileName of entry
		end if
	end repeat
	if bestScore is 0 then error "No matching app was found. Try its full name."
	if (count of bestPaths) > 1 then error "Several apps match: " & (item 1 of bestNames) & " and " & (item 2 of bestNames) & ". Use a more specific name."
	return item 1 of bestPaths
end bestMatch

on matchScore(query, rawName)
	set candidate to my normalizedName(rawName)
	considering case
		if query = candidate then return 100
		if (count of characters of query) < 3 then return 0
		if my isAbbreviation(query, rawName) then return 80
		if candidate starts with query then return 70
		if candidate contains query then return 60
	end considering
	if (count of characters of query) ≥ 4 and my oneEditApart(query, candidate) then return 50
	return 0
end matchScore

on isAbbreviation(query, rawName)
	set nsName to current application's NSString's stringWithString:rawName
	set pieces to (nsName's componentsSeparatedByCharactersInSet:(current application's NSCharacterSet's alphanumericCharacterSet()'s invertedSet())) as list
	set wordList to {}
	repeat with piece in pieces
		set normalizedPiece to my normalizedName(piece as text)
		if normalizedPiece is not "" then set end of wordList to normalizedPiece
	end repeat
	if (count of wordList) < 2 then return false
	set queryCharacters to characters of query
	set queryLength to count of queryCharacters
	set reachable to {0}
	considering case
		repeat with aWord in wordList
			set wordCharacters to characters of aWord
			set nextReachable to {}
			repeat with reachedPosition in reachable
				set taken to 0
				repeat while taken < (count of wordCharacters) and reachedPosition + taken < queryLength
					if item (reachedPosition + taken + 1) of queryCharacters is not item (taken + 1) of wordCharacters then exit repeat
					set taken to taken + 1
					if (reachedPosition + taken) is not in nextReachable then set end of nextReachable to reachedPosition + taken
				end repeat
			end repeat
			set reachable to nextReachable
			if reachable is {} then return false
		end repeat
	end considering
	return queryLength is in reachable
end isAbbreviation

on oneEditApart(firstText, secondText)
	set a to characters of firstText
	set b to characters of secondText
	if (count of a) > (count of b) then set {a, b} to {b, a}
	set lengthA to count of a
	set lengthB to count of b
	if lengthB - lengthA > 1 then return false
	set i to 1
	set j to 1
	set edits to 0
	considering case
		repeat while i ≤ lengthA and j ≤ lengthB
			if item i of a = item j of b then
				set i to i + 1
				set j to j + 1
			else
				set edits to edits + 1
				if edits > 1 then return false
				if lengthA = lengthB and i < lengthA and j < lengthB then
					if item i of a = item (j + 1) of b and item (i + 1) of a = item j of b then
						set i to i + 1
						set j to j + 1
					end if
				end if
				if lengthA = lengthB then set i to i + 1
				set j to j + 1
			end if
		end repeat
	end considering
	return edits + (lengthA - i + 1) + (lengthB - j + 1) ≤ 1
end oneEditApart
