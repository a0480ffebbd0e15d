/*
 * Generates string keys that sort, by plain string comparison, between two given keys. A key is an
 * integer part, whose head letter fixes its length, followed by an optional base-62 fraction.
 * generateKeyBetween validates its bounds, prefers a neighbouring integer and turns to midpoint
 * for a fraction when no integer fits; generateNKeysBetween calls it repeatedly, feeding each
 * result back in as the next bound. Bad keys or bounds in the wrong order end in an OrderKeyError.
 */
#include "base/indexing.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr int base = 62;

// "A" and 26 zeros: the smallest integer part, never a key by itself.
const QString &smallestInteger()
{
    static const QString value = QStringLiteral("A") + QString(26, u'0');
    return value;
}

// Digits, capitals and small letters rank in the order of their character codes, so comparing keys
// as strings agrees with comparing their digits.
int digitIndex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'Z') {
        return 10 + (u - u'A');
    }
    if (u >= u'a' && u <= u'z') {
        return 36 + (u - u'a');
    }
    return -1;
}

bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return digitIndex(c) >= 0; });
}

QChar digitAt(int index)
{
    return QChar(Indexing::digits[index]);
}

[[noreturn]] void orderError(const QString &a, const QString &b)
{
    throw OrderKeyError(
        QStringLiteral("Second order key must be greater than the first: %1, %2").arg(a, b).toStdString());
}

[[noreturn]] void invalidKey(const QString &key)
{
    throw OrderKeyError(QStringLiteral("Invalid order key: %1").arg(key).toStdString());
}

} // namespace

void Indexing::validateOrderKey(const QString &key) const
{
    // Nothing sorts below this value among valid keys, so accepting it would leave no room in
    // front of it.
    if (key == smallestInteger()) {
        invalidKey(key);
    }
    const QString integer = getIntegerPart(key);
    const QString fraction = key.mid(integer.size());
    // Only alphabet digits may follow the head: anything else has no place
    // in the order and would make the midpoint step read outside the alphabet.
    if (fraction.endsWith(u'0') || !allDigits(QStringView(key).mid(1))) {
        // A fraction may not end in 0 because nothing fits between, for example, a1 and a10.
        invalidKey(key);
    }
}

int Indexing::getIntegerLength(QChar head) const
{
    const char16_t h = head.unicode();
    if (h >= u'a' && h <= u'z') {
        // The length includes the head: a gives 2 and z gives 27.
        return h - 95;
    }
    if (h >= u'A' && h <= u'Z') {
        // Runs the other way, Z giving 2 and A giving 27, so a longer upper-case integer sorts
        // lower.
        return 92 - h;
    }
    throw OrderKeyError(QStringLiteral("Invalid order key head: %1").arg(head).toStdString());
}

QString Indexing::getIntegerPart(const QString &key) const
{
    // An empty key has no head at all; refuse it like any other bad head.
    const int length = getIntegerLength(key.isEmpty() ? QChar() : key.front());
    // left() would quietly return a shorter string, so a key cut off inside its integer part has
    // to be caught here.
    if (length > key.size()) {
        invalidKey(key);
    }
    return key.left(length);
}

void Indexing::validateInteger(const QString &integer) const
{
    if (integer.isEmpty() || integer.size() != getIntegerLength(integer.front())
        || !allDigits(QStringView(integer).mid(1))) {
        throw OrderKeyError(QStringLiteral("Invalid integer part of order key: %1").arg(integer).toStdString());
    }
}

// Adds one with a carry from the right: a0 becomes a1, az becomes b00 and Zz becomes a0. Gives
// nullopt when z is followed by 26 z digits, the largest integer.
std::optional<QString> Indexing::incrementInteger(const QString &integer) const
{
    validateInteger(integer);
    const QChar head = integer.front();
    QString rest = integer.mid(1);
    bool carry = true;
    for (qsizetype i = rest.size() - 1; carry && i >= 0; --i) {
        const int d = digitIndex(rest[i]) + 1;
        if (d == base) {
            rest[i] = u'0';
        } else {
            rest[i] = digitAt(d);
            carry = false;
        }
    }
    if (!carry) {
        return head + rest;
    }
    if (head == u'Z') {
        return QStringLiteral("a0");
    }
    if (head == u'z') {
        return std::nullopt;
    }
    const QChar next(static_cast<char16_t>(head.unicode() + 1));
    // The digits are all 0 by now. Heads after a gain a digit, while upper-case heads lose one on
    // the way up: Yzz becomes Z0.
    if (next > u'a') {
        rest.append(u'0');
    } else {
        rest.chop(1);
    }
    return next + rest;
}

// Mirrors incrementInteger with a borrow: b00 becomes az, a0 becomes Zz and Z0 becomes Yzz. The
// smallest integer gives nullopt.
std::optional<QString> Indexing::decrementInteger(const QString &integer) const
{
    validateInteger(integer);
    const QChar head = integer.front();
    QString rest = integer.mid(1);
    bool borrow = true;
    for (qsizetype i = rest.size() - 1; borrow && i >= 0; --i) {
        const int d = digitIndex(rest[i]) - 1;
        if (d == -1) {
            rest[i] = u'z';
        } else {
            rest[i] = digitAt(d);
            borrow = false;
        }
    }
    if (!borrow) {
        return head + rest;
    }
    if (head == u'a') {
        return QStringLiteral("Zz");
    }
    if (head == u'A') {
        return std::nullopt;
    }
    const QChar previous(static_cast<char16_t>(head.unicode() - 1));
    if (previous < u'Z') {
        rest.append(u'z');
    } else {
        rest.chop(1);
    }
    return previous + rest;
}

// Both arguments are fractions without their integer part. An empty a stands for zero, and a
// missing b for no upper limit.
QString Indexing::midpoint(const QString &a, const std::optional<QString> &b) const
{
    if (b && a >= *b) {
        orderError(a, *b);
    }
    if (!allDigits(a) || (b && !allDigits(*b))) {
        invalidKey(b ? a + QStringLiteral(", ") + *b : a);
    }
    if (a.endsWith(u'0') || (b && b->endsWith(u'0'))) {
        throw OrderKeyError(QStringLiteral("Trailing zeros are not allowed: %1, %2")
                                .arg(a, b.value_or(QStringLiteral("null")))
                                .toStdString());
    }
    if (b) {
        qsizetype n = 0;
        // Reads a as if padded with zeros, so the shared prefix can run past its end: an empty a
        // and 01 share the 0.
        while (n < b->size() && (n < a.size() ? a[n] : QChar(u'0')) == (*b)[n]) {
            ++n;
        }
        if (n > 0) {
            return b->left(n) + midpoint(a.mid(n), b->mid(n));
        }
    }
    const int da = a.isEmpty() ? 0 : digitIndex(a.front());
    const int db = (b && !b->isEmpty()) ? digitIndex(b->front()) : base;
    if (db - da > 1) {
        // Rounds up, so the digit is above da and cannot be a trailing 0. With an empty a and no b
        // it is (0 + 62 + 1) / 2 = 31, the digit V.
        return QString(digitAt((da + db + 1) / 2));
    }
    if (b && b->size() > 1) {
        // The first digit of a longer b is already below b and above a: 1 and 25 give 2.
        return b->left(1);
    }
    // The first digits are adjacent, so a's digit is kept and the rest is placed without an upper
    // limit: 1 and 2 give 1V.
    return digitAt(da) + midpoint(a.isEmpty() ? QString() : a.mid(1), std::nullopt);
}

QString Indexing::generateKeyBetween(const std::optional<QString> &a, const std::optional<QString> &b) const
{
    if (a) {
        validateOrderKey(*a);
    }
    if (b) {
        validateOrderKey(*b);
    }
    if (a && b && *a >= *b) {
        orderError(*a, *b);
    }
    if (!a && !b) {
        return QStringLiteral("a0");
    }
    if (!a) {
        const QString ib = getIntegerPart(*b);
        const QString fb = b->mid(ib.size());
        if (ib == smallestInteger()) {
            // There is no lower integer, so the new key goes below b's fraction; validation has
            // made sure that fraction is not empty.
            return ib + midpoint(QString(), fb);
        }
        if (ib < *b) {
            // Dropping the fraction is enough to sort lower: a0V gives a0.
            return ib;
        }
        if (auto previous = decrementInteger(ib)) {
            return *previous;
        }
        invalidKey(*b);
    }
    const QString ia = getIntegerPart(*a);
    const QString fa = a->mid(ia.size());
    if (!b) {
        if (auto next = incrementInteger(ia)) {
            return *next;
        }
        // The largest integer is used up, so from here on the fraction grows instead.
        return ia + midpoint(fa, std::nullopt);
    }
    const QString ib = getIntegerPart(*b);
    const QString fb = b->mid(ib.size());
    if (ia == ib) {
        return ia + midpoint(fa, fb);
    }
    const std::optional<QString> next = incrementInteger(ia);
    // Between a1 and a3 this gives a2. Between a1 and a2 no integer is free, and the result is
    // a1V.
    if (next && *next < *b) {
        return *next;
    }
    return ia + midpoint(fa, std::nullopt);
}

QList<QString> Indexing::generateNKeysBetween(const std::optional<QString> &b, int n) const
{
    QList<QString> keys;
    if (n < 1) {
        return keys;
    }
    if (n == 1) {
        keys.append(generateKeyBetween(std::nullopt, b));
        return keys;
    }
    keys.reserve(n);
    if (!b) {
        QString current = QStringLiteral("a0");
        keys.append(current);
        for (int i = 1; i < n; ++i) {
            current = generateKeyBetween(current, std::nullopt);
            keys.append(current);
        }
        return keys;
    }
    // Works downwards from b, each key becoming the bound for the next, so the list has to be
    // reversed at the end: three keys before a0 are made as Zz, Zy, Zx and returned as Zx, Zy, Zz.
    QString current = generateKeyBetween(std::nullopt, b);
    keys.append(current);
    for (int i = 1; i < n; ++i) {
        current = generateKeyBetween(std::nullopt, current);
        keys.append(current);
    }
    std::reverse(keys.begin(), keys.end());
    return keys;
}

} // namespace tovrin
