#pragma once

#include <QList>
#include <QString>

#include <optional>

class QSettings;
class QVariant;

// Numbers read from the settings store. The store is a file the user may edit by hand, so a value can
// be a text, a fraction, a huge number or negative; a reader gets the number only when it is a whole
// number it can use, else its fallback. The store itself is never changed here.
namespace SCSettingValues {

// The whole number `stored` holds: an integer, a number without a fraction, or a text of one, within
// the range of int. Empty for anything else.
std::optional<int> wholeNumber(const QVariant& stored);

// The whole number under `key` when it lies in [minimum, maximum], else `fallback`. A present value
// that is not used is logged as a warning (once per key and run).
int numberInRange(const QSettings& settings, const QString& key, int minimum, int maximum, int fallback);

// The whole number under `key` when it is one of `allowed`, else `fallback`, logged like numberInRange.
int numberOf(const QSettings& settings, const QString& key, const QList<int>& allowed, int fallback);

}
