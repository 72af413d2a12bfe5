#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

#include "BookQuestion.h"
#include "FormatReading.h"

// IMS QTI 2.1: an assessmentItem with one choiceInteraction of
// maxChoices="1" and three simpleChoice, the choice its correctResponse
// names as the right one, the prompt and the item body's other text as the
// question, the modalFeedback as the explanation; and the content package
// that carries such items, a zip of items and the imsmanifest.xml that
// lists them.
namespace QtiFormat {

// Packages of more entries than this are refused, and books of more
// questions are not written as a package.
constexpr int kMaxEntries = 10'000;

// Reads one item file; `found` has its line and place already.
void readItem(QIODevice& device, const QString& name, FormatReading::Found& found);
// Reads `device` as an item file and hands its question on.
void read(QIODevice& device, FormatReading::Reading& reading);
// Reads the package in `device` and hands on the question of each item the
// manifest lists, in its order, placed by its number and file. Throws
// StoreError (StoreCause::Refused) for a package with a path leaving its
// folder, more than kMaxEntries entries, or more unpacked bytes than a
// question file may have, declared or found; StoreCause::BadText when it is
// no zip or has no imsmanifest.xml.
void readPackage(QIODevice& device, FormatReading::Reading& reading);

// The item file of `question`; `identifier` names it ("q00001").
QByteArray item(const BookQuestion::Question& question, const QString& identifier, int number);

// A content package: the items added, then the manifest listing them.
class PackageWriter {
 public:
  explicit PackageWriter(const QString& source);
  ~PackageWriter();
  void add(const BookQuestion::Question& question);
  // The zip. Throws StoreError naming the source (StoreCause::TooLarge)
  // when there were more than kMaxEntries - 1 questions.
  QByteArray finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace QtiFormat
