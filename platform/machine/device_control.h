#pragma once
// The disk device-control calls the drive model makes, with Windows' shapes:
// CreateFileW on "\\.\PhysicalDriveN", DeviceIoControl with the geometry and
// layout requests filling Windows' buffer layouts, CloseHandle, GetLastError and
// SetErrorMode. Below, the drives come from CurrentMachine().

#include <cstdint>
#include <string>

namespace kalvex {

using HANDLE = intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;
using DWORD = uint32_t;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY_EX = 0x700A0;
inline constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT_EX = 0x70050;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NO_SUCH_DEVICE = 433;  // the drive went away while open
inline constexpr DWORD SEM_FAILCRITICALERRORS = 1;

// Buffer layouts (little-endian, packed as Windows lays them out):
//   DISK_GEOMETRY_EX, 40 bytes: Cylinders i64 @0, MediaType u32 @8, TracksPerCylinder u32 @12,
//     SectorsPerTrack u32 @16, BytesPerSector u32 @20, DiskSize i64 @24, Data[8] @32
//     (the first 8 bytes of the detection/partition info, zero here).
//   DRIVE_LAYOUT_INFORMATION_EX: header 48 bytes: PartitionStyle u32 @0, PartitionCount u32 @4,
//     then MBR {Signature u32, CheckSum u32} or GPT {DiskId GUID, StartingUsableOffset i64,
//     UsableLength i64, MaxPartitionCount u32} @8; entries of 144 bytes from @48:
//     PartitionStyle u32 @0, StartingOffset i64 @8, PartitionLength i64 @16,
//     PartitionNumber u32 @24, RewritePartition u8 @28, IsServicePartition u8 @29,
//     then @32 MBR {PartitionType u8, BootIndicator u8, RecognizedPartition u8,
//     HiddenSectors u32 @36, PartitionId GUID @40} or GPT {PartitionType GUID @32,
//     PartitionId GUID @48, Attributes u64 @64, Name wchar[36] @72}.
inline constexpr DWORD kDiskGeometryExSize = 40;
inline constexpr DWORD kDriveLayoutHeaderSize = 48;
inline constexpr DWORD kPartitionInformationExSize = 144;

// Opens "\\.\PhysicalDriveN" (any letter case); INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when there is no such drive. Other paths are not devices
// of this layer and fail the same way.
HANDLE CreateFileW(const std::u16string& fileName, DWORD desiredAccess, DWORD shareMode,
                   void* securityAttributes, DWORD creationDisposition, DWORD flags,
                   HANDLE templateFile);
// Fills outBuffer for the two requests above. False with GetLastError():
// ERROR_INSUFFICIENT_BUFFER when outBuffer is too small (the layout request needs
// 48 + 144 x PartitionCount bytes), ERROR_NOT_READY for a size of 0 (no medium),
// ERROR_INVALID_FUNCTION for any other request, ERROR_INVALID_HANDLE for a bad handle.
bool DeviceIoControl(HANDLE device, DWORD ioControlCode, const void* inBuffer, DWORD inSize,
                     void* outBuffer, DWORD outSize, DWORD* bytesReturned, void* overlapped);
bool CloseHandle(HANDLE handle);
// The calling thread's last error, as set by the calls above.
DWORD GetLastError();
// Per process; returns the previous mode. No message boxes exist here, so it only keeps the value.
DWORD SetErrorMode(DWORD mode);

}  // namespace kalvex
