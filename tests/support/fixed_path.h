#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin::test {

/// A path resolver that always gives `path`: a home, a scratch folder, a
/// database or lock file handed to code that asks for its paths lazily.
inline std::function<QCoro::Task<QString>()> fixedPath(QString path)
{
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

} // namespace tovrin::test
