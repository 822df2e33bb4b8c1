#pragma once
// A message as a box shows it, wrapped to its width: breaks only between words.
// Guillemets stay with the words they enclose (a no-break space inside, as French
// sets them), and an address is never cut (a word joiner at each place inside it
// where a line could break, after "//" or around "/" say). The texts of the log,
// the journal and the command line keep their plain spaces; the status log lays its
// lines out so, and keeps them plain too (copy, tooltip, screen reader).
#include <QString>

QString boxText(const QString &message);
