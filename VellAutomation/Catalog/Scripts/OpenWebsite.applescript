on runCommand(query)
	set websiteMessage to "Enter a website, such as example.com."
	set nsText to current application's NSString's stringWithString:(query as text)
	set addressText to (nsText's stringByTrimmingCharactersInSet:(current application's NSCharacterSet's whitespaceAndNewlineCharacterSet())) as text
	if addressText is "" then error websiteMessage
	if addressText does not contain "://" then set addressText to "https://" & addressText
	set components to current application's NSURLComponents's componentsWithString:addressText
	if components is missing value then error websiteMessage
	set schemeValue to components's |scheme|()
	if schemeValue is missing value then error websiteMessage
	if (schemeValue as text) is not in {"https", "http"} then error websiteMessage
	set hostValue to components's |host|()
	if hostValue is missing value then error websiteMessage
	set hostText to hostValue as text
	if hostText is "" or (hostText does not contain "." and hostText is not "localhost") then error websiteMessage
	if components's |user|() is not missing value or components's |password|() is not missing value then error "Use a website address without login details."
	open location ((components's |URL|()'s absoluteString()) as text)
	return "Opened " & hostText
end runCommand
