// Whether this system has a web browser for the online documentation, and whether a browser's version
// text (where one is known) is recent enough. Used by the setup launcher and the product's installation.
// Starts no program but "xdg-settings get default-web-browser"; safe from any thread.
#pragma once

#include <optional>
#include <string>

// The first executable regular file named `program` in the folders of $PATH; "" when there is none.
std::string FindOnPath(const std::string& program);

// True when `xdg-settings get default-web-browser` succeeds, or `x-www-browser` or `xdg-open` is on $PATH.
bool IsWebBrowserAvailable();

// True when the first four characters of `version` sort below "5.00" byte by byte ("4.72.3110.0" and also
// "10.0" do, "5.00.2614" and "6.0.2800" do not).
bool IsBrowserVersionTooOld(const std::string& version);

// The browser is too old when none is available, or when a version text is known and is too old.
bool IsBrowserTooOld(bool available, const std::optional<std::string>& version);
