#pragma once
// TMsMultiPartFormDataStream: a multipart/form-data request body built in memory.
// Texts given as UTF-8 are written as ANSI (Windows-1252) bytes.

#include <string>

#include "health/memory_stream.h"
#include "platform/text/date_time.h"

namespace kalvex {

class TMsMultiPartFormDataStream : public TMemoryStream {
 public:
  // The boundary is 27 hyphens and the local time as "mmddyyhhnnsszzz".
  TMsMultiPartFormDataStream();
  explicit TMsMultiPartFormDataStream(TDateTime created);

  const std::string& Boundary() const { return FBoundary; }
  // "multipart/form-data; boundary=" and the boundary.
  const std::string& RequestContentType() const { return FRequestContentType; }

  // A file part with all of fileData's bytes; leaves the first-part flag as it is.
  void AddFile(const std::string& fieldName, const std::string& fileName, TMemoryStream& fileData,
               const std::string& contentType);
  // The same with the content of the file fileName; raises when it cannot be read.
  void AddFile(const std::string& fieldName, const std::string& fileName,
               const std::string& contentType);
  void AddFormField(const std::string& fieldName, const std::string& fieldValue);
  // Closes the body with the final delimiter and rewinds it.
  void PrepareStreamForDispatch();

 private:
  void WriteText(const std::string& text);

  std::string FBoundary;
  std::string FRequestContentType;
  bool FInitial = true;
};

}  // namespace kalvex
