/*
 * Resolves colour roles to colours and lists the roles with their names. A read goes through
 * color(), which follows fallbackRoleOf() from role to role until a stored colour turns up. The
 * name and role tables come from the same macro as the enum, so an enum value is also its index.
 */
#include "ui/color/color_scheme.h"

namespace tovrin {

namespace {

// Where an unset role reads from; none means the role has a fixed colour
// of its own (black) when unset.
std::optional<ColorRole> fallbackRoleOf(ColorRole role)
{
    using R = ColorRole;
    // The chain must stay free of cycles: color() follows it until a role is set or has no
    // fallback, so a loop of unset roles would never end.
    switch (role) {
    case R::primaryContainer:
    case R::primaryFixed:
    case R::primaryFixedDim:
    case R::surfaceTint:
        return R::primary;
    case R::onPrimaryContainer:
    case R::onPrimaryFixed:
    case R::onPrimaryFixedVariant:
    case R::inversePrimary:
        return R::onPrimary;
    case R::secondaryContainer:
    case R::secondaryFixed:
    case R::secondaryFixedDim:
    case R::tertiary:
        return R::secondary;
    case R::onSecondaryContainer:
    case R::onSecondaryFixed:
    case R::onSecondaryFixedVariant:
    case R::onTertiary:
        return R::onSecondary;
    case R::tertiaryContainer:
    case R::tertiaryFixed:
    case R::tertiaryFixedDim:
        return R::tertiary;
    case R::onTertiaryContainer:
    case R::onTertiaryFixed:
    case R::onTertiaryFixedVariant:
        return R::onTertiary;
    case R::errorContainer:
        return R::error;
    case R::onErrorContainer:
        return R::onError;
    case R::surfaceDim:
    case R::surfaceBright:
    case R::surfaceContainerLowest:
    case R::surfaceContainerLow:
    case R::surfaceContainer:
    case R::surfaceContainerHigh:
    case R::surfaceContainerHighest:
    case R::surfaceVariant:
    case R::background:
    case R::onInverseSurface:
        return R::surface;
    case R::onSurfaceVariant:
    case R::onBackground:
    case R::inverseSurface:
        return R::onSurface;
    case R::outline:
    case R::outlineVariant:
        return R::onBackground;
    // Ends the chain for the base roles, such as primary, surface and onSurface, and for shadow
    // and scrim.
    default:
        return std::nullopt;
    }
}

} // namespace

QString colorRoleName(ColorRole role)
{
    static const std::array<QString, colorRoleCount> names{
#define TOVRIN_ROLE_NAME(name) QStringLiteral(#name),
        TOVRIN_COLOR_ROLES(TOVRIN_ROLE_NAME)
#undef TOVRIN_ROLE_NAME
    };
    return names[static_cast<std::size_t>(role)];
}

const std::array<ColorRole, colorRoleCount> &allColorRoles()
{
    static const std::array<ColorRole, colorRoleCount> roles{
#define TOVRIN_ROLE_ITEM(name) ColorRole::name,
        TOVRIN_COLOR_ROLES(TOVRIN_ROLE_ITEM)
#undef TOVRIN_ROLE_ITEM
    };
    return roles;
}

QColor ColorScheme::color(ColorRole role) const
{
    // Fallbacks chain: an unset outline tries onBackground, then onSurface, and ends at black if
    // that is unset too.
    for (std::optional<ColorRole> r = role; r; r = fallbackRoleOf(*r)) {
        if (const auto &value = raw(*r)) {
            return *value;
        }
    }
    return QColor(Qt::black);
}

ColorScheme ColorScheme::with(ColorRole role, std::optional<QColor> value) const
{
    // Works on a copy, so the scheme it is called on keeps its value for the role.
    ColorScheme next = *this;
    next.roles[static_cast<std::size_t>(role)] = std::move(value);
    return next;
}

} // namespace tovrin
