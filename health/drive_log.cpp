// The drive log: a small XML document with a drive's identity and its two raw
// S.M.A.R.T. sector texts, saved in the service's state folder, read back and uploaded.

#include <pugixml.hpp>

#include "health/file_bytes.h"
#include "health/http_post.h"
#include "health/multipart_form_data.h"
#include "health/smart_drive.h"
#include "health/xml_text.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/text/format.h"

namespace kalvex {
namespace {

constexpr long kUploadConnectTimeoutMs = 2000;
constexpr long kUploadTimeLimitMs = 60000;

[[noreturn]] void RaiseInvalidFileName(const std::string& path) {
  throw Exception("Cannot create file \"" + path +
                  "\". The filename, directory name, or volume label syntax is incorrect");
}

constexpr char kReplacement = '_';

// The UTF-8 length of a direction control (U+200E, U+200F, U+061C, U+202A to U+202E,
// U+2066 to U+2069) at `at`, or 0: such a character makes a name read as another.
size_t DirectionControlLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; };
  if (byte(at) == 0xD8 && byte(at + 1) == 0x9C) return 2;
  if (byte(at) != 0xE2) return 0;
  const uint8_t second = byte(at + 1), third = byte(at + 2);
  const bool marks = second == 0x80 && (third == 0x8E || third == 0x8F);
  const bool embeddings = second == 0x80 && third >= 0xAA && third <= 0xAE;
  const bool isolates = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  return marks || embeddings || isolates ? 3 : 0;
}

// A drive text as it may stand in a file name: cut at the drive's NUL padding, with
// "/", control characters and direction controls replaced.
std::string FileNamePart(const std::string& text) {
  const std::string cut = text.substr(0, text.find('\0'));
  std::string part;
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto c = static_cast<uint8_t>(cut[i]);
    if (const size_t length = DirectionControlLength(cut, i); length > 0) {
      part += kReplacement;
      i += length - 1;
    } else {
      part += c == '/' || c < 0x20 || c == 0x7F ? kReplacement : cut[i];
    }
  }
  return part;
}

bool HasParentStep(const std::string& path) {
  return path == ".." || path.starts_with("../") || path.ends_with("/..") ||
         path.find("/../") != std::string::npos;
}

}  // namespace

std::string TSmartDrive::BuildLogXML() const {
  pugi::xml_document document;
  pugi::xml_node device = document.append_child("rizivizodod").append_child("Device");
  device.append_attribute("Model") = FModelname.c_str();
  device.append_attribute("Serial") = FSerial.c_str();
  device.append_attribute("Firmware") = FFirmware.c_str();
  device.append_child("Status").text() = FRawDataStatus.c_str();
  device.append_child("Thresholds").text() = FRawDataThreshold.c_str();
  return SaveAnsiXml(document);
}

std::string TSmartDrive::LogFileName() const {
  std::string name = Format(
      "%s_%s_%s.dat", {FileNamePart(FModelname), FileNamePart(FFirmware), FileNamePart(FSerial)});
  if (name.starts_with('.')) name[0] = kReplacement;  // no hidden file
  return name;
}

void TSmartDrive::SaveLogToFile(const std::string& path) const {
  if (HasParentStep(path)) RaiseInvalidFileName(path);
  WriteFileBytes(path, BuildLogXML(), kPrivateFileMode);
}

// A log that cannot be read or parsed completely leaves the stored texts as they are.
void TSmartDrive::LoadLogFromFile(const std::string& path) {
  pugi::xml_document document;
  bool parsed = false;
  try {
    parsed = FileExists(path) && LoadAnsiXml(document, ReadFileBytes(path));
  } catch (const std::exception&) {
    parsed = false;
  }
  pugi::xml_node device = document.document_element().child("Device");
  if (parsed && device) {
    FModelname = AttributeText(device, "Model");
    FSerial = AttributeText(device, "Serial");
    FFirmware = AttributeText(device, "Firmware");
    if (pugi::xml_node status = device.child("Status")) FRawDataStatus = status.text().get();
    if (pugi::xml_node limits = device.child("Thresholds")) {
      FRawDataThreshold = limits.text().get();
    }
  }
  SetSourceType(st_file);
}

void TSmartDrive::SendLogToURL(const std::string& url) const {
  TMemoryStream document;
  document.Write(BuildLogXML());
  document.SetPosition(0);
  TMsMultiPartFormDataStream body;
  body.AddFile("data", "data.log", document, "");
  body.PrepareStreamForDispatch();
  try {
    OutputDebugString(HttpPost(url, body.RequestContentType(), body.Bytes(),
                               kUploadConnectTimeoutMs, kUploadTimeLimitMs));
  } catch (const std::exception&) {
    // The caller is not told how the upload went.
  }
}

}  // namespace kalvex
