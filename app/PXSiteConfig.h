#pragma once

// Web addresses of the product's sites, kept in this one place. Both base
// addresses end with "/"; the help, FAQ and support paths are appended to them.
namespace PXSiteConfig {

// The main web site.
inline constexpr const char* kMainSiteBase = "https://pictavo.example/";
// The German-language web site (site number 2).
inline constexpr const char* kGermanSiteBase = "https://pictavo.example/de-site/";
// Default address of the update document when Settings.ini names none.
inline constexpr const char* kDefaultUpdateUrl = "https://pictavo.example/update/update.json";

} // namespace PXSiteConfig
