#pragma once
// A throw-away folder laid out like the parts of a Linux system the machine source
// reads: sys/block, sys/devices, run/udev/data, proc/diskstats and dev/.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace kalvex {

class FakeLinuxTree {
 public:
  FakeLinuxTree() {
    static std::atomic<int> counter{0};
    root_ = testing::TempDir() + "kalvex_linux_" + std::to_string(getpid()) + "_" +
            std::to_string(counter++);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~FakeLinuxTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeLinuxTree(const FakeLinuxTree&) = delete;
  FakeLinuxTree& operator=(const FakeLinuxTree&) = delete;

  const std::string& Root() const { return root_; }

  void Write(const std::string& relative, const std::string& text) const {
    std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // A whole disk of `sectors` 512-byte units. With `devicesPath` its folder lies
  // below sys/devices and sys/block/<name> links to it, as on a real system.
  void AddDisk(const std::string& name, const std::string& dev, int64_t sectors,
               const std::string& devicesPath = "", uint32_t blockSize = 512) const {
    std::string folder = "sys/block/" + name;
    if (!devicesPath.empty()) {
      folder = "sys/devices/" + devicesPath + "/block/" + name;
      std::filesystem::create_directories(std::filesystem::path(root_) / folder);
      std::filesystem::create_directories(std::filesystem::path(root_) / "sys/block");
      std::filesystem::create_directory_symlink("../devices/" + devicesPath + "/block/" + name,
                                                std::filesystem::path(root_) / "sys/block" / name);
    }
    Write(folder + "/dev", dev + "\n");
    Write(folder + "/size", std::to_string(sectors) + "\n");
    Write(folder + "/queue/logical_block_size", std::to_string(blockSize) + "\n");
  }

  // A file of the disk's device folder (vendor, model, rev, serial, ...).
  void DeviceFile(const std::string& disk, const std::string& file, const std::string& text) const {
    Write("sys/block/" + disk + "/device/" + file, text + "\n");
  }

  void AddPartition(const std::string& disk, const std::string& name, const std::string& dev,
                    uint32_t number, int64_t start, int64_t sectors) const {
    std::string folder = "sys/block/" + disk + "/" + name;
    Write(folder + "/dev", dev + "\n");
    Write(folder + "/partition", std::to_string(number) + "\n");
    Write(folder + "/start", std::to_string(start) + "\n");
    Write(folder + "/size", std::to_string(sectors) + "\n");
  }

  // The udev record of a device: each "NAME=value" becomes an "E:" line.
  void Udev(const std::string& dev, std::initializer_list<std::string> properties) const {
    std::string text = "S:disk/by-id/fake\nI:123456\n";
    for (const std::string& property : properties) text += "E:" + property + "\n";
    text += "G:systemd\n";
    Write("run/udev/data/b" + dev, text);
  }

 private:
  std::string root_;
};

}  // namespace kalvex
