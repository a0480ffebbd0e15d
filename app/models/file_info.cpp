/*
 * Supplies the hash and the printable text of a cached file's size and optional modification time;
 * the hash covers both members that the defaulted equality compares.
 */
#include "models/file_info.h"

#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_text.h"

#include <QSet>
#include <QUrl>

namespace tovrin {

size_t FileInfo::hash() const
{
    size_t seed = tovrin::hashValue(size);
    hashMix(seed, hashValue(lastModified));
    return seed;
}

QString FileInfo::toString() const
{
    return RecordText("FileInfo").field("size", QString::number(size)).field("lastModified", lastModified).str();
}

} // namespace tovrin
