#pragma once
// A name of the address book and the fax number it stands for.
#include <QString>

struct Contact {
    qint64 id = 0;
    QString name;
    QString number;  // stored as normalizeFaxNumber() gives it: "0123456789"
    QString note;
};

// The field a refused contact is refused for, where the fault is the user's.
enum class ContactField { Name, Number };
