#pragma once

#include "common/files/app_path.h"
#include "common/net/request.h"
#include "models/profile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

/// Checks a candidate configuration: takes the path of the file holding it and
/// the profile's age secret key, may rewrite the file in place (decrypting or
/// converting it), and answers "" when it is acceptable, else the message to
/// show. It may also throw (a missing age key, for instance).
using ProfileValidator = std::function<QCoro::Task<QString>(QString path, QString ageSecretKey)>;

/// The file and download operations of a profile. The records sit below the
/// file and network layer, so these live here as free functions.
namespace ProfileExtension {

/// The profile's configuration file "profiles/<id>.yaml", created empty
/// (owner-only, with its folders) when missing and create is set.
QCoro::Task<QString> getFile(Profile profile, bool create = true, AppPath &paths = appPath());
/// getFile() with creation.
QCoro::Task<QString> file(Profile profile, AppPath &paths = appPath());

/// Validates and stores new configuration bytes; returns the profile stamped
/// with the current local time. The bytes go to a temporary file made
/// exclusively in the application's scratch directory, which validate checks
/// (and may rewrite) and which then replaces the profile's file in one step.
/// The temporary file is always removed. A rejection throws MessageException
/// with validate's text; then, as on any failure, the stored file and the
/// record stay as they were.
QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileValidator validate, AppPath &paths = appPath());

/// Downloads the subscription and saves it: the label stays when it is not
/// blank, else comes from the content disposition's file name, else the URL's
/// host; the usage comes from "subscription-userinfo"; a body compressed
/// without saying so is inflated.
QCoro::Task<Profile> update(
    Profile profile, ProfileValidator validate, Request &client = request(), AppPath &paths = appPath());

/// update() for a url profile whose file does not exist yet; no value (and
/// nothing done) for every other profile.
QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(
    Profile profile, ProfileValidator validate, Request &client = request(), AppPath &paths = appPath());

} // namespace ProfileExtension

} // namespace tovrin
