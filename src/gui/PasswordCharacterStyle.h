#pragma once
// The password field shows "*" for every character, whatever the style's own choice.
#include <QProxyStyle>

class PasswordCharacterStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;
};
