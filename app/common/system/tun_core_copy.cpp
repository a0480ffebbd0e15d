/*
 * Decides whether an account's own copy of the core may be started in place of the source core; it
 * only inspects files and changes none. executableFor builds the copy's path and asks staleReason,
 * which checks existence, file type, who can change the copy, who can run it and finally its
 * content. Each check answers with a reason text, and an empty string means it passed, so the
 * first non-empty reason ends the chain. All paths come from the one folder that directory() hands
 * out by reference.
 */
#include "common/system/tun_core_copy.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tovrin {

namespace {

/// The content digest of a file; none when it cannot be read.
std::optional<QByteArray> digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The whole file is read here; a read error part-way gives none, so the digest of a truncated
    // read is never compared.
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    return hash.result();
}

/// Why another account could change the entry `info` describes; empty when
/// only root can.
QString entryWritableByOthers(const QString &path, const struct stat &info)
{
    // Links are refused first because their own mode and owner say nothing about the target's.
    if (S_ISLNK(info.st_mode)) {
        return path + QStringLiteral(" is a symbolic link");
    }
    if (info.st_uid != 0) {
        return path + QStringLiteral(" is owned by user id %1, not root").arg(info.st_uid);
    }
    // On a file with an access list the group bits show the list's mask, so this also catches a
    // write right granted to a named user or group. Mode 0755 passes, 0775 does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return path
            + QStringLiteral(" is writable by others (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return {};
}

// The kernel's form of a POSIX access list ("system.posix_acl_access"): a
// version, then entries of a tag, the rights and an id, little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUserObject = 0x01;
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
// Rights use the same bits as a file mode digit: 5 is read and execute, 7 is all three.
constexpr std::uint16_t kAclWrite = 2;
constexpr std::uint16_t kAclExecute = 1;

// Goes from the last byte to the first, so the bytes 02 00 00 00 give 2. The caller must keep
// offset + size within `bytes`.
std::uint32_t littleEndianAt(const QByteArray &bytes, qsizetype offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        // The cast stops a byte of 0x80 or more from being sign-extended over the higher bits.
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
    }
    return value;
}

/// The access list of `path` (not followed through a link); empty when it
/// has none beyond its mode, none when it cannot be read.
std::optional<QByteArray> accessListOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Room for the version and 511 entries; a longer list makes the call fail and counts as
    // unreadable.
    std::array<char, 4096> buffer{};
    const ssize_t size = ::lgetxattr(native.constData(), "system.posix_acl_access", buffer.data(), buffer.size());
    if (size < 0) {
        // ENODATA means that the file has no list, which differs from a list that could not be
        // read.
        return errno == ENODATA ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    return QByteArray(buffer.data(), size);
}

} // namespace

QString &TunCoreCopy::directory()
{
    // Set on the first call; assigning through the returned reference changes every path built
    // afterwards.
    static QString folder = QString::fromLatin1(kDefaultDirectory);
    return folder;
}

QString TunCoreCopy::path(unsigned user)
{
    return directory() + QStringLiteral("/%1/TovrinCore").arg(user);
}

QString TunCoreCopy::path()
{
    return path(static_cast<unsigned>(::getuid()));
}

QString TunCoreCopy::machineWidePath()
{
    return directory() + QStringLiteral("/TovrinCore");
}

QString TunCoreCopy::writableByOthers(const QString &path)
{
    // A relative path would skip the folders above the working directory, so the walk could not
    // vouch for it.
    if (!path.startsWith(u'/')) {
        return path + QStringLiteral(" is not an absolute path");
    }
    // Every entry from the path itself up to "/"; entries not made yet are
    // made by root in the elevated step.
    QString entry = path;
    while (true) {
        struct stat info { };
        // Every folder counts, since whoever can write to one can replace what lies in it. lstat
        // looks at a link itself, so links are seen and refused.
        if (::lstat(QFile::encodeName(entry).constData(), &info) == 0) {
            const QString reason = entryWritableByOthers(entry, info);
            if (!reason.isEmpty()) {
                return reason;
            }
        } else if (errno != ENOENT) {
            return entry + QStringLiteral(" cannot be examined");
        }
        if (entry == u"/") {
            return {};
        }
        const qsizetype slash = entry.lastIndexOf(u'/');
        // Walks "/usr/local", "/usr", "/". The slash of "/usr" is at 0, where left(0) would give
        // an empty path, hence the special case.
        entry = slash <= 0 ? QStringLiteral("/") : entry.left(slash);
    }
}

// Does not check the owner; staleReason has writableByOthers do that first.
QString TunCoreCopy::notForUserAlone(const QString &path, unsigned user)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return path + QStringLiteral(" cannot be examined");
    }
    // The group bits are left out on purpose: with an access list they hold the mask, so a good
    // copy may well show mode 0750. The group's real rights are read from the list below.
    if ((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IRWXO)) != 0) {
        return path + QStringLiteral(" is open to others (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    const std::optional<QByteArray> list = accessListOf(path);
    if (!list) {
        return path + QStringLiteral("'s access list cannot be read");
    }
    const QString notOpen = path + QStringLiteral(" is not open to user id %1").arg(user);
    constexpr qsizetype kEntrySize = 8;
    if (list->isEmpty()) {
        return notOpen;
    }
    // Four version bytes and eight per entry: five entries make 44 bytes. The check also keeps the
    // reads in the loop inside the list.
    if (list->size() < 4 || (list->size() - 4) % kEntrySize != 0 || littleEndianAt(*list, 0, 4) != kAclVersion) {
        return path + QStringLiteral("'s access list is malformed");
    }
    bool userEntry = false;
    std::uint16_t mask = 0;
    for (qsizetype offset = 4; offset < list->size(); offset += kEntrySize) {
        const auto tag = static_cast<std::uint16_t>(littleEndianAt(*list, offset, 2));
        const auto rights = static_cast<std::uint16_t>(littleEndianAt(*list, offset + 2, 2));
        const std::uint32_t id = littleEndianAt(*list, offset + 4, 4);
        switch (tag) {
        case kAclUserObject:
            break;
        case kAclMask:
            mask = rights;
            break;
        case kAclUser:
            // An entry for another user is tolerated only when it grants nothing.
            if (id != user && rights != 0) {
                return path + QStringLiteral(" is open to user id %1").arg(id);
            }
            if (id == user && (rights & kAclWrite) != 0) {
                return path + QStringLiteral(" is writable by user id %1").arg(id);
            }
            userEntry = userEntry || (id == user && (rights & kAclExecute) != 0);
            break;
        case kAclGroup:
        case kAclGroupObject:
        case kAclOther:
            // The mask is not applied here, so a group right is refused even where the mask would
            // cancel it.
            if (rights != 0) {
                return path
                    + (tag == kAclGroup        ? QStringLiteral(" is open to group id %1").arg(id)
                            : tag == kAclOther ? QStringLiteral(" is open to others")
                                               : QStringLiteral(" is open to its group"));
            }
            break;
        default:
            return path + QStringLiteral("'s access list is malformed");
        }
    }
    // Tested after the loop because the mask may follow the user's entry. Execute takes effect
    // only when both hold it: rights 5 under mask 4 leave only read.
    if (!userEntry || (mask & kAclExecute) == 0) {
        return notOpen;
    }
    return {};
}

QString TunCoreCopy::staleReason(const QString &copy, const QString &source, unsigned user)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(copy).constData(), &info) != 0) {
        return copy + QStringLiteral(" does not exist");
    }
    if (!S_ISREG(info.st_mode)) {
        return copy + QStringLiteral(" is not a regular file");
    }
    // Rights come before content, because equal content proves little while another account could
    // still swap the file.
    if (const QString reason = writableByOthers(copy); !reason.isEmpty()) {
        return reason;
    }
    if (const QString reason = notForUserAlone(copy, user); !reason.isEmpty()) {
        return reason;
    }
    const std::optional<QByteArray> copied = digestOf(copy);
    const std::optional<QByteArray> original = digestOf(source);
    // An entry with execute but no read right passes notForUserAlone, yet ends here unless the
    // process runs as root.
    if (!copied || !original) {
        return QStringLiteral("the cores cannot be read to compare them");
    }
    if (*copied != *original) {
        return copy + QStringLiteral(" differs from ") + source;
    }
    return {};
}

QString TunCoreCopy::executableFor(const QString &source, unsigned user)
{
#if defined(Q_OS_MACOS)
    // macOS authorises the core itself (root's, set-user-id, one group).
    Q_UNUSED(user);
    return source;
#else
    const QString copy = path(user);
    // The reason is dropped here; any failed check simply falls back to the source.
    return staleReason(copy, source, user).isEmpty() ? copy : source;
#endif
}

QString TunCoreCopy::executableFor(const QString &source)
{
    return executableFor(source, static_cast<unsigned>(::getuid()));
}

} // namespace tovrin
