#pragma once

#include <QString>

// Every text shown on a page passes through escape(): a learner's name, a
// book's name, a question, its answers and explanation are text, never markup.
namespace Html {

QString escape(const QString& text);
// A value for a query string inside an href (percent-encoded, then escaped).
QString queryValue(const QString& text);
// A whole page: `title` is text, `body` is markup built with escape().
QString page(const QString& title, const QString& body);

}  // namespace Html
