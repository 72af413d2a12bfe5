/*
 * Sets the ResultReport window up as the list by user and date; the constructor passes
 * userLayout's result to the base and adds nothing itself.
 */
#include "FormUser.h"

namespace {
ResultReport::ReportLayout userLayout() {
  ResultReport::ReportLayout layout;
  layout.objectName = QStringLiteral("FormUser");
  layout.caption = QStringLiteral("ユーザー別集計");
  layout.order = ReportQueries::Order::ByUserAndDate;
  layout.comboLeft = 128;
  layout.userNameDigits = 23;
  layout.rateDigits = 9;
  layout.dateDigits = 30;
  return layout;
}
}  // namespace

TFormUser::TFormUser(AppContext& ctx, QWidget* parent) : ResultReport(ctx, userLayout(), parent) {}
