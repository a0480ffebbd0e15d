/*
 * Downloads a profile's configuration, has it validated and puts it in the profile's place on
 * disk. Bytes go to a temporary file first, and the target is touched only after the validator
 * returns an empty message. The profile is passed by value, so callers must keep the returned
 * copy, which carries the new label, usage information and update time.
 */
#include "common/net/profile_files.h"

#include "base/common_print.h"
#include "base/message_exception.h"
#include "base/string_ext.h"
#include "common/files/file_ext.h"
#include "common/net/body_decoding.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace tovrin {

namespace ProfileExtension {

namespace {

/// Puts the validated file in place of the target in one step, so that a
/// reader (the core) never sees half a configuration; across file systems it
/// falls back to a copy.
QCoro::Task<void> replaceWith(const QString &source, const QString &target)
{
    // The folder has to exist before the rename, which does not create it.
    makePrivateDirectories(QFileInfo(target).absolutePath());
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        co_return;
    }
    // EXDEV means that source and target lie on different file systems, where a rename is
    // impossible but a copy works. Other errors are raised.
    if (errno != EXDEV) {
        throw FileSystemError(QStringLiteral("rename"), source, errno);
    }
    co_await safeCopy(source, target);
}

/// The file name the server suggests; a malformed header only costs the name.
std::optional<QString> suggestedName(const std::optional<QByteArray> &disposition)
{
    if (!disposition) {
        return std::nullopt;
    }
    try {
        return getFileNameForDisposition(QString::fromUtf8(*disposition));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("content-disposition ignored: ") + errorText(error));
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<QString> getFile(Profile profile, bool create, AppPath &paths)
{
    const QString path = co_await paths.getProfilePath(QString::number(profile.id));
    // Creates an empty file only when none exists, so present content is never overwritten. With
    // create off, the returned path may lead to nothing.
    if (create && !QFileInfo::exists(path)) {
        co_await safeWriteAsBytes(path, QByteArray());
    }
    co_return path;
}

QCoro::Task<QString> file(Profile profile, AppPath &paths)
{
    co_return co_await getFile(std::move(profile), true, paths);
}

QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileValidator validate, AppPath &paths)
{
    const QString temporary = co_await writeExclusiveTempFile(paths, std::move(bytes));
    // C++ forbids co_await inside a catch handler, so the failure is kept here, the temporary file
    // is deleted after the handler, and the failure is rethrown last.
    std::exception_ptr failure;
    try {
        const QString message = co_await validate(temporary, profile.ageSecretKey);
        if (!message.isEmpty()) {
            throw MessageException(message);
        }
        const QString target = co_await getFile(profile, false, paths);
        co_await replaceWith(temporary, target);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success as well: a rename has already taken the temporary file away, but a copy
    // leaves it behind. A deletion error is only logged, so that it cannot replace the first
    // failure or spoil a finished save.
    try {
        co_await safeDelete(temporary);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("temporary profile file not deleted: ") + errorText(error));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Reached only once the new file is in place, so a refused configuration does not count as an
    // update.
    profile.lastUpdateDate = DateTime::now();
    co_return profile;
}

QCoro::Task<Profile> update(Profile profile, ProfileValidator validate, Request &client, AppPath &paths)
{
    const HttpResponse response = co_await client.getFileResponseForUrl(profile.url);
    // The current label wins; only a blank one needs the server's name.
    std::optional<QString> name;
    if (profile.label.trimmed().isEmpty()) {
        // Stays inside this branch so that a named profile never has its header parsed.
        name = suggestedName(response.header("content-disposition"));
    }
    Profile next = profile;
    next.label = StringNullExt::takeFirstValid(profile.label, {name, defaultLabel(profile)});
    const auto usage = response.header("subscription-userinfo");
    // Set on each update: without the header, the parser gets no value instead of the previous
    // figures being kept.
    next.subscriptionInfo
        = SubscriptionInfo::formHString(usage ? std::optional<QString>(QString::fromUtf8(*usage)) : std::nullopt);
    co_return co_await saveFile(std::move(next), decompressUnlabeled(response.body), std::move(validate), paths);
}

QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(
    Profile profile, ProfileValidator validate, Request &client, AppPath &paths)
{
    if (profile.type != ProfileType::url) {
        co_return std::nullopt;
    }
    // The file must not be created here. With create on, getFile() would leave an empty file, the
    // check below would find it, and the download would never start.
    const QString path = co_await getFile(profile, false, paths);
    if (QFileInfo::exists(path)) {
        co_return std::nullopt;
    }
    co_return co_await update(std::move(profile), std::move(validate), client, paths);
}

} // namespace ProfileExtension

} // namespace tovrin
