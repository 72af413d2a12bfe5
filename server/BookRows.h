#pragma once

#include <QList>
#include <QString>

#include "ClassroomClient.h"

class TSession;

// The rows of a book file (".kqb") in QuestionID order, to publish them on
// the classroom server. `session` must hold the book's password. Throws
// StoreError when the book cannot be opened.
QList<Classroom::BookRow> readBookRows(TSession& session, const QString& bookPath);
