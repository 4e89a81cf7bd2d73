use framework "AppKit"

on runCommand(params)
	set queryValue to my argumentValue(params, "query")
	if queryValue is missing value then error "Enter something to search for."
	set queryText to my trimmed(queryValue as text)
	if queryText is "" then error "Enter something to search for."
	set encoded to my percentEncoded(queryText)
	if encoded is missing value then error "The search could not be prepared."
	set engineValue to my argumentValue(params, "engine")
	set engineName to ""
	if engineValue is not missing value then set engineName to engineValue as text
	set {endpoint, queryKey} to my engineAddress(my resolvedEngine(engineName))
	set searchURL to current application's NSURL's URLWithString:(endpoint & "?" & queryKey & "=" & encoded)
	if searchURL is missing value then error "The browser could not be opened."
	if not ((current application's NSWorkspace's sharedWorkspace()'s openURL:searchURL) as boolean) then error "The browser could not be opened."
	return "Search opened"
end runCommand

on trimmed(theText)
	set nsText to current application's NSString's stringWithString:theText
	return (nsText's stringByTrimmingCharactersInSet:(current application's NSCharacterSet's whitespaceAndNewlineCharacterSet())) as text
end trimmed

on percentEncoded(theText)
	set allowed to current application's NSCharacterSet's characterSetWithCharactersInString:"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
	set encoded to (current application's NSString's stringWithString:theText)'s stringByAddingPercentEncodingWithAllowedCharacters:allowed
	if encoded is missing value then return missing value
	return encoded as text
end percentEncoded

on engineAddress(engineName)
	if engineName is "DuckDuckGo" then return {"https://duckduckgo.com/", "q"}
	if engineName is "Brave" then return {"https://search.brave.com/search", "q"}
	if engineName is "Bing" then return {"https://www.bing.com/search", "q"}
	if engineName is "Yahoo" then return {"https://search.yahoo.com/search", "p"}
	if engineName is "Ecosia" then return {"https://www.ecosia.org/search", "q"}
	if engineName is "Startpage" then return {"https://www.startpage.com/sp/search", "query"}
	return {"https://www.google.com/search", "q"}
end engineAddress

on resolvedEngine(engineText)
	set nsText to (current application's NSString's stringWithString:engineText)'s lowercaseString()
	set nsText to nsText's stringByFoldingWithOptions:(current application's NSDiacriticInsensitiveSearch) locale:(current application's NSLocale's currentLocale())
	set nsText to nsText's stringByReplacingOccurrencesOfString:"[^\\p{L}\\p{N}]" withString:"" options:(current application's NSRegularExpressionSearch) range:{0, nsText's |length|()}
	set engineName to nsText as text
	repeat with suffix in {"searchengine", "search"}
		set suffixLength to count of characters of (suffix as text)
		if engineName ends with (suffix as text) and (count of characters of engineName) > suffixLength then
			set engineName to text 1 thru -(suffixLength + 1) of engineName
			exit repeat
		end if
	end repeat
	set engines to {{"Google", {"google"}}, {"DuckDuckGo", {"duckduckgo", "ddg", "duckduck"}}, {"Brave", {"brave"}}, {"Bing", {"bing", "microsoftbing"}}, {"Yahoo", {"yahoo"}}, {"Ecosia", {"ecosia"}}, {"Startpage", {"startpage"}}}
	set bestScore to 0
	set bestEngine to "Google"
	set tied to false
	repeat with engine in engines
		set score to 0
		repeat with engineAlias in item 2 of engine
			set aliasScore to my aliasScore(engineName, engineAlias as text)
			if aliasScore > score then set score to aliasScore
		end repeat
		if score > bestScore then
			set bestScore to score
			set bestEngine to item 1 of engine
			set tied to false
		else if score = bestScore and score > 0 then
			set tied to true
		end if
	end repeat
	if tied or bestScore = 0 then return "Google"
	return bestEngine
end resolvedEngine

on aliasScore(engineName, engineAlias)
	set nameLength to count of characters of engineName
	considering case
		if engineName = engineAlias then return 100
		if nameLength ≥ 3 and engineAlias starts with engineName then return 70
	end considering
	if nameLength ≥ 4 and my oneEditApart(engineName, engineAlias) then return 50
	return 0
end aliasScore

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
