/*
 * Builds a multipart/form-data body in the stream itself. Each AddFile or AddFormField writes a
 * boundary line, the part headers and the data, and PrepareStreamForDispatch writes the closing
 * boundary. The boundary is dashes followed by the creation time down to milliseconds, and the
 * content type to send is fixed from it at construction. Header and field text goes through
 * Utf8ToAnsi; file bytes are copied unchanged.
 */
#include "health/multipart_form_data.h"

#include "health/file_bytes.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_convert.h"

namespace kalvex {

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream() : TMsMultiPartFormDataStream(Now()) {}

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream(TDateTime created)
    : FBoundary("---------------------------" +
                FormatDateTime("mmddyyhhnnsszzz", created, FormatSettings())),
      FRequestContentType("multipart/form-data; boundary=" + FBoundary) {}

void TMsMultiPartFormDataStream::WriteText(const std::string& text) { Write(Utf8ToAnsi(text)); }

void TMsMultiPartFormDataStream::AddFile(const std::string& fieldName, const std::string& fileName,
                                         TMemoryStream& fileData, const std::string& contentType) {
  // Unlike AddFormField, this always writes a CRLF before the boundary and leaves FInitial as it
  // is. Before the first part, that CRLF falls in the preamble, which multipart readers skip.
  WriteText("\r\n--" + FBoundary + "\r\n");
  WriteText("Content-Disposition: form-data; name=\"" + fieldName + "\"; filename=\"" + fileName +
            "\"\r\n");
  WriteText("Content-Type: " + contentType + "\r\n\r\n");
  CopyFrom(fileData);
}

void TMsMultiPartFormDataStream::AddFile(const std::string& fieldName, const std::string& fileName,
                                         const std::string& contentType) {
  // `fileName` serves both as the path read from disk and as the filename sent in the part header.
  TMemoryStream fileData;
  fileData.Write(ReadFileBytes(fileName));
  AddFile(fieldName, fileName, fileData, contentType);
}

void TMsMultiPartFormDataStream::AddFormField(const std::string& fieldName,
                                              const std::string& fieldValue) {
  // Only the first field after construction or dispatch omits the CRLF before its boundary.
  WriteText((FInitial ? "--" : "\r\n--") + FBoundary);
  WriteText("\r\nContent-Disposition: form-data; name=\"" + fieldName + "\"\r\n\r\n");
  WriteText(fieldValue);
  FInitial = false;
}

void TMsMultiPartFormDataStream::PrepareStreamForDispatch() {
  WriteText("\r\n--" + FBoundary + "--\r\n");
  // Rewinds so the body is read from its start. A later write would go to position 0 and overwrite
  // the body from the beginning.
  SetPosition(0);
  FInitial = true;
}

}  // namespace kalvex
