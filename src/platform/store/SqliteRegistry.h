// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/RegistryApi.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace quenvary::platform {

struct RegistryStoreOptions {
    // Folder of the hive files; empty keeps every hive in memory (sim machines, tests).
    std::string directory;
    // Where a damaged store is reported.
    std::ostream* diagnostics = nullptr; // nullptr: standard error
    // How long a call waits for another process's lock on a hive before it fails with
    // ERROR_BUSY. Short: the window calls the store on its own thread, and a busy store must
    // not hold it up; what was refused was not written and may be written again.
    int busyWaitMs = 100;
};

// The registry store: one SQLite database per hive. Names compare without regard to case
// and keep the case they were created with; SYSTEM\CurrentControlSet leads to
// SYSTEM\ControlSet001; a new hive is seeded with the standard keys; every write is one
// committed transaction. A hive held by another process makes a call fail with ERROR_BUSY
// after a short wait rather than block its caller.
class SqliteRegistry final : public RegistryApi {
public:
    explicit SqliteRegistry(RegistryStoreOptions options);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t samDesired, HKEY& result) override;
    long RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                        HKEY& result) override;
    long RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t& type,
                         std::vector<std::uint8_t>& data, std::uint32_t capacity, std::uint32_t& size) override;
    long RegSetValueEx(HKEY key, const std::string& valueName, std::uint32_t type,
                       const std::vector<std::uint8_t>& data) override;
    long RegDeleteValue(HKEY key, const std::string& valueName) override;
    long RegCloseKey(HKEY key) override;
    // Sub-keys and values come in the order of their names without case.
    long RegEnumKeyEx(HKEY key, std::uint32_t index, std::string& name) override;
    long RegEnumValue(HKEY key, std::uint32_t index, std::string& name, std::uint32_t& type,
                      std::vector<std::uint8_t>& data) override;
    // One transaction per hive the batch touches, all begun before any is committed: a refused
    // change or a busy hive leaves every hive as it was. A batch of several hives holds each
    // hive's exclusive lock from its start, so no reader can make a later commit wait once an
    // earlier one is made; only a commit that fails for want of disk or by an I/O error after
    // another hive's commit succeeded leaves that earlier hive changed, and changed says so.
    using RegistryApi::ApplyChanges;
    long ApplyChanges(const std::vector<RegistryChange>& changes, std::size_t& failedAt,
                      std::vector<HKEY>& changed) override;

    // Removes a key with all its sub-keys and values, in one transaction: how a machine is set
    // up without one of the standard keys. The program itself never removes keys. The top key of
    // a hive cannot be removed; a key that a handle still holds open (or one below it) is not
    // removed either, so no handle is left writing where nothing reads (error 5).
    long DeleteKeyTree(HKEY root, const std::string& subKey);

    // A read-only hive behaves like keys the user may read but not change. On disk a hive
    // file without write permission is read-only by itself.
    void SetHiveReadOnly(HKEY root, bool readOnly);

    // Opens every hive file that already exists, so a damaged one is reported, kept aside and
    // replaced when the program starts rather than at its first use of that hive.
    void CheckExistingHives();
    // The same check, made only when a call first needs a hive: a program that may never use
    // the store (a command-line run) opens no file for nothing, and one that does still has
    // every damaged hive reported before its first read or write.
    void CheckExistingHivesBeforeFirstUse();

    // File name of a root's hive in the store's folder, e.g. "HKEY_LOCAL_MACHINE.sqlite";
    // empty for a handle that is not a root.
    static std::string HiveFileName(HKEY root);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
