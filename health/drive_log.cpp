// The drive log: a small XML document with a drive's identity and its two raw
// S.M.A.R.T. sector texts, saved beside the program, read back and uploaded.

#include <pugixml.hpp>

#include "health/file_bytes.h"
#include "health/http_post.h"
#include "health/multipart_form_data.h"
#include "health/smart_drive.h"
#include "health/xml_text.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/system/program_folder.h"
#include "platform/text/format.h"

namespace kalvex {
namespace {

constexpr long kUploadConnectTimeoutMs = 2000;
constexpr long kUploadTimeLimitMs = 60000;

[[noreturn]] void RaiseInvalidFileName(const std::string& path) {
  throw Exception("Cannot create file \"" + path +
                  "\". The filename, directory name, or volume label syntax is incorrect");
}

// A name part that could lead the file out of its folder.
bool IsUnsafeNamePart(const std::string& part) {
  return part.find('/') != std::string::npos || part.find("..") != std::string::npos ||
         part.find('\0') != std::string::npos;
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
  std::string name = Format("%s_%s_%s.dat", {FModelname, FFirmware, FSerial});
  std::string path = ProgramFolder() + name;
  if (IsUnsafeNamePart(FModelname) || IsUnsafeNamePart(FFirmware) || IsUnsafeNamePart(FSerial)) {
    RaiseInvalidFileName(path);
  }
  return path;
}

void TSmartDrive::SaveLogToFile(const std::string& path) const {
  if (HasParentStep(path)) RaiseInvalidFileName(path);
  WriteFileBytes(path, BuildLogXML());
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
