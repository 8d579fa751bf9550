#pragma once
// Message catalogues through GNU gettext. A text domain is bound once, to the first catalogue folder
// found at run time: <program dir>/locale, <program dir>/../share/locale, the same two a level or two
// further up (the build tree keeps its catalogues at its top), then the install prefix's locale folder.
// Translations come out in UTF-8 whatever the program's character locale is.
//
// Threading: Translate may be called from any thread; the first binding of a domain is serialised.

#include <string>

namespace platform {

// Binds domain (once; later calls do nothing) and makes the message category follow the environment.
// When the environment names a locale this system lacks, C.UTF-8 stands in, so that LANGUAGE still
// picks the catalogue.
void BindTextDomain(const std::string& domain);

// The translation of message in domain, or message itself when there is none. Binds domain first.
std::string Translate(const std::string& domain, const char* message);

// The folder BindTextDomain chose for domain: empty when none holds a catalogue of it.
std::string CatalogueFolder(const std::string& domain);

} // namespace platform
