/*
 * Configures the shared ResultReport window as the ranking by rate: scoreLayout builds its names,
 * order and column sizes, and the constructor hands them to the base.
 */
#include "FormScore.h"

namespace {
ResultReport::ReportLayout scoreLayout() {
  ResultReport::ReportLayout layout;
  layout.objectName = QStringLiteral("FormScore");
  layout.caption = QStringLiteral("得点順集計");
  layout.order = ReportQueries::Order::ByRate;
  layout.comboLeft = 112;
  layout.userNameDigits = 26;
  layout.rateDigits = 8;
  layout.dateDigits = 28;
  return layout;
}
}  // namespace

TFormScore::TFormScore(AppContext& ctx, QWidget* parent)
    : ResultReport(ctx, scoreLayout(), parent) {}
