#pragma once
// What the program knows of the Nubo subscriber site, in one place: a part of the
// address of each of its pages and the elements the procedure acts on. The site is
// outside the program; nothing else of it is relied upon (the login address itself
// is built by buildLoginAddress(), core/TextRules.h). Parts match a part of an
// address, or of an attribute's value, ignoring case.
#include <QLatin1String>

namespace NuboSite {

// An element of a page: its tag, one of its attributes and a part of that
// attribute's value; the procedure takes the first that matches.
struct Element {
    enum class Kind { Link, Field, Button };
    QLatin1String tag;
    QLatin1String attribute;
    QLatin1String valuePart;
    Kind kind;
};

// The pages, by a part of their address.
inline constexpr QLatin1String ConsolePage{"console.pl"};
inline constexpr QLatin1String TelephonePage{"sommaire=telephone"};
inline constexpr QLatin1String FaxFormPage{"tel_fax.pl"};  // the form, and the answer to it
inline constexpr QLatin1String QuotaPage{"tel_ulfax.pl"};  // ends every wait: no fax is left

// The console's link to the telephone section, and that section's link to the form.
inline constexpr Element TelephoneLink{QLatin1String("A"), QLatin1String("HREF"), QLatin1String("sommaire=telephone"), Element::Kind::Link};
inline constexpr Element FaxFormLink{QLatin1String("A"), QLatin1String("HREF"), QLatin1String("tel_fax.pl"), Element::Kind::Link};
// The fields of the fax form.
inline constexpr Element RecipientInput{QLatin1String("INPUT"), QLatin1String("id"), QLatin1String("destinataire"), Element::Kind::Field};
inline constexpr Element HideSenderBox{QLatin1String("INPUT"), QLatin1String("name"), QLatin1String("masque"), Element::Kind::Field};
inline constexpr Element EmailReportBox{QLatin1String("INPUT"), QLatin1String("name"), QLatin1String("email_ack"), Element::Kind::Field};
inline constexpr Element DocumentInput{QLatin1String("INPUT"), QLatin1String("id"), QLatin1String("document"), Element::Kind::Field};
inline constexpr Element SendButton{QLatin1String("INPUT"), QLatin1String("value"), QLatin1String("Envoyer"), Element::Kind::Button};

} // namespace NuboSite
