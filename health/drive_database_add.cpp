// Recording a drive's normal maxima as a drive database entry.

#include <pugixml.hpp>

#include "health/attribute_database.h"
#include "health/file_bytes.h"
#include "health/smart_drive.h"
#include "health/xml_text.h"
#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

// Root element of a database started from nothing.
const char kNewDatabaseRoot[] = "smartattributes";

// Looks up the child by name regardless of case and appends one with exactly `name` only when none
// exists, so repeated saves reuse the same "drivedatabase" element instead of adding another.
pugi::xml_node ChildOrNew(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = FirstChildNoCase(parent, name);
  return child ? child : parent.append_child(name);
}

// The loop overwrites `found` on each match, so when several manufacturer elements share the name
// (compared regardless of case), the last of them is used. A new element is appended only when
// none matches.
pugi::xml_node ManufacturerElement(pugi::xml_node database, const std::string& name) {
  pugi::xml_node found;
  for (pugi::xml_node child : database.children()) {
    if (IsElement(child, "manufacturer") && SameText(AttributeText(child, "name"), name)) {
      found = child;
    }
  }
  if (found) return found;
  found = database.append_child("manufacturer");
  found.append_attribute("name") = name.c_str();
  return found;
}

// Returns the first element child, of any element name, whose model and firmware both match
// regardless of case. It returns a null node when none does, which the caller's if treats as
// false.
pugi::xml_node DriveElement(pugi::xml_node manufacturer, const std::string& model,
                            const std::string& firmware) {
  for (pugi::xml_node child : manufacturer.children()) {
    if (child.type() == pugi::node_element && SameText(AttributeText(child, "model"), model) &&
        SameText(AttributeText(child, "firmware"), firmware)) {
      return child;
    }
  }
  return {};
}

// An existing database that cannot be read whole (wrong key, damaged text) raises
// rather than being replaced by a document that holds only this drive.
void LoadExistingDataBase(pugi::xml_document& document, const std::string& path,
                          const std::string& key) {
  // When ReadDataBaseText returns no text, the document stays empty, so the caller starts a new
  // database under a fresh root.
  std::string text = ReadDataBaseText(path, key);
  if (!text.empty() && !LoadAnsiXml(document, text)) {
    throw Exception("Cannot read attribute database \"" + path + "\"");
  }
}

}  // namespace

// Runs in this order: load any existing file, make sure the root, "drivedatabase" and manufacturer
// elements exist, update or add the drive, then rewrite the whole file. An empty database path
// raises before any file is touched.
void TSmartDrive::AddDriveToDatabase() {
  if (FAttributeDataBase.empty()) throw Exception("No attribute database filename specified!");
  pugi::xml_document document;
  if (FileExists(FAttributeDataBase)) LoadExistingDataBase(document, FAttributeDataBase, FDBPSW);
  pugi::xml_node root = document.document_element();
  if (!root) root = document.append_child(kNewDatabaseRoot);
  pugi::xml_node manufacturer =
      ManufacturerElement(ChildOrNew(root, "drivedatabase"), FManufacturer);
  std::string defaults = MaxNormalValues();
  // For a known model and firmware, only the "default" value is replaced. The existing attribute
  // is found regardless of case, and the model and firmware attributes keep their stored spelling.
  if (pugi::xml_node drive = DriveElement(manufacturer, FModelname, FFirmware)) {
    pugi::xml_attribute existing = AttributeNoCase(drive, "default");
    (existing ? existing : drive.append_attribute("default")) = defaults.c_str();
  } else {
    drive = manufacturer.append_child("drive");
    drive.append_attribute("model") = FModelname.c_str();
    drive.append_attribute("firmware") = FFirmware.c_str();
    drive.append_attribute("default") = defaults.c_str();
  }
  // The whole serialized document replaces the file's contents, using WriteFileBytes' default mode
  // for a new file.
  WriteFileBytes(FAttributeDataBase, SaveAnsiXml(document));
}

}  // namespace kalvex
