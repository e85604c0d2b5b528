/*
 * Pins down the multipart/form-data body byte for byte. The boundary depends only on the creation
 * time given to the constructor, so a fixed moment yields a fixed boundary and whole expected
 * bodies can be written out. Parts are appended as they are added, and PrepareStreamForDispatch
 * closes the body and rewinds it. The field test also shows what adding a part does after that.
 */
#include "health/multipart_form_data.h"

#include <gtest/gtest.h>

#include "health_test_support.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace {

// 7 March 2026, 14:05:09.042.
TDateTime Moment() { return EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 42); }
// 27 hyphens followed by 15 digits taken from the creation time, 42 characters in all.
const std::string kBoundary = "---------------------------030726140509042";

TEST(MultiPartFormData, BoundaryIsHyphensAndTheCreationTime) {
  TMsMultiPartFormDataStream body(Moment());
  EXPECT_EQ(body.Boundary(), kBoundary);
  EXPECT_EQ(body.Boundary().size(), 42u);
  EXPECT_EQ(body.RequestContentType(), "multipart/form-data; boundary=" + kBoundary);
  EXPECT_EQ(TMsMultiPartFormDataStream(Moment()).Boundary(), body.Boundary());
  // 1.0 / 86400000 of a day is one millisecond, which is already enough to give another boundary.
  EXPECT_NE(TMsMultiPartFormDataStream(Moment() + 1.0 / 86400000).Boundary(), body.Boundary());
}

TEST(MultiPartFormData, BodyWithOneFileIsExactlyWhatTheUploadSends) {
  TMsMultiPartFormDataStream body(Moment());
  TMemoryStream file;
  file.Write("<x>\x01\xFF</x>");
  file.SetPosition(3);  // copied from its start whatever its position
  body.AddFile("data", "data.log", file, "");
  body.PrepareStreamForDispatch();
  // The bytes 0x01 and 0xFF pass through unchanged. A file part starts with a line break before
  // its boundary even when it is the first part.
  EXPECT_EQ(body.Bytes(),
            "\r\n--" + kBoundary +
                "\r\nContent-Disposition: form-data; name=\"data\"; "
                "filename=\"data.log\"\r\nContent-Type: \r\n\r\n<x>\x01\xFF</x>\r\n--" +
                kBoundary + "--\r\n");
  // The stream is rewound so that the sender reads from the first byte.
  EXPECT_EQ(body.Position(), 0);
}

TEST(MultiPartFormData, FormFieldsSeparateFromTheSecondOnAndKeepPercentSigns) {
  TMsMultiPartFormDataStream body(Moment());
  body.AddFormField("a", "50%d %s");
  body.AddFormField("b", "\xC3\xA4");  // written in the ANSI code page
  body.PrepareStreamForDispatch();
  const std::string head = "Content-Disposition: form-data; name=";
  const std::string tail =
      "\r\n--" + kBoundary + "\r\n" + head + "\"b\"\r\n\r\n\xE4" + "\r\n--" + kBoundary + "--\r\n";
  EXPECT_EQ(body.Bytes(), "--" + kBoundary + "\r\n" + head + "\"a\"\r\n\r\n50%d %s" + tail);
  // After the dispatch the next field is a first one again: written over the start
  // without a leading line break.
  body.AddFormField("c", "3");
  // The new part replaces as many bytes as it writes from position 0. Its "3" lands on the old
  // "5", so "0%d %s" and the old tail stay behind it.
  EXPECT_EQ(body.Bytes(), "--" + kBoundary + "\r\n" + head + "\"c\"\r\n\r\n30%d %s" + tail);
}

TEST(MultiPartFormData, FileByNameIsReadOrRaises) {
  test::TempFolder folder;
  std::string path = folder.File("part.txt");
  test::WriteAll(path, "content");
  TMsMultiPartFormDataStream body(Moment());
  body.AddFile("f", path, "text/plain");
  EXPECT_NE(
      body.Bytes().find("filename=\"" + path + "\"\r\nContent-Type: text/plain\r\n\r\ncontent"),
      std::string::npos);
  EXPECT_THROW(body.AddFile("f", folder.File("missing"), ""), Exception);
}

}  // namespace
}  // namespace kalvex
