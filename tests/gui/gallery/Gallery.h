// ui_gallery's registry. Each page or dialog file adds its entries with
//   VELMORA_GALLERY_ENTRY(unique_identifier, "file-name") { ...; return window; }
// The body builds the window on fixture data and returns it shown (a dialog with Show(), not
// ShowModal()); the gallery pictures it as "file-name.png" and destroys it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace gallery {

struct Entry {
  std::string name;
  std::function<wxWindow*()> make;
};

std::vector<Entry>& Entries();

struct Registrar {
  Registrar(const char* name, wxWindow* (*make)()) { Entries().push_back({name, make}); }
};

}  // namespace gallery

#define VELMORA_GALLERY_ENTRY(ident, name)                          \
  static wxWindow* ident();                                         \
  static const ::gallery::Registrar ident##_registrar(name, ident); \
  static wxWindow* ident()
