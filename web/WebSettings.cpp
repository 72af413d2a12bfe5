/*
 * Builds the service's settings in layers and then judges the outcome. Values from the ini file
 * replace the defaults, the command line replaces both, and only then do the range, connection and
 * encryption checks run, so they see the final values. Problems are gathered rather than stopping
 * at the first, except for an unreadable settings file, which returns at once.
 */
#include "WebSettings.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

#include "PgConnection.h"
#include "ServerError.h"

namespace {

// Apart from "localhost", only a literal IP address can pass: host names are not resolved, so
// another name for this machine counts as not loopback.
bool isLoopback(const QString& address) {
  if (address == QLatin1String("localhost")) return true;
  const QHostAddress host(address);
  return !host.isNull() && host.isLoopback();
}

}  // namespace

QStringList readWebSettings(const QStringList& arguments, WebSettings& settings) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("コルベラの学習者の問題をブラウザに出します。"));
  parser.addHelpOption();
  const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("設定ファイル"),
                                  QStringLiteral("FILE"));
  const QCommandLineOption listen(QStringLiteral("listen"),
                                  QStringLiteral("HTTP で待ち受けるアドレスとポート"),
                                  QStringLiteral("ADDRESS:PORT"));
  const QCommandLineOption connection(QStringLiteral("connection"),
                                      QStringLiteral("教室のサーバーへの接続文字列"),
                                      QStringLiteral("CONNINFO"));
  parser.addOptions({config, listen, connection});
  // process() itself ends the program on --help or an unknown option, so nothing below runs then.
  parser.process(arguments);

  QStringList problems;
  if (parser.isSet(config)) {
    const QString file = parser.value(config);
    if (!QFileInfo(file).isReadable()) {
      problems << QStringLiteral("設定ファイル %1 を読めません。").arg(file);
      return problems;
    }
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("web"));
    // The current value serves as the fallback, so a key missing from the file keeps the default.
    settings.address = ini.value(QStringLiteral("address"), settings.address).toString();
    settings.port = ini.value(QStringLiteral("port"), settings.port).toInt();
    settings.connection = ini.value(QStringLiteral("connection")).toString();
    settings.certificate = ini.value(QStringLiteral("certificate")).toString();
    settings.key = ini.value(QStringLiteral("key")).toString();
    settings.plainHttpAllowed = ini.value(QStringLiteral("plain_http"), false).toBool();
    settings.connections = ini.value(QStringLiteral("connections"), settings.connections).toInt();
    settings.loginsPerMinute =
        ini.value(QStringLiteral("logins_per_minute"), settings.loginsPerMinute).toInt();
    // Not a number is refused, not read as 0, which would turn it off unasked.
    bool dailyReviewOk = false;
    settings.dailyReview =
        ini.value(QStringLiteral("daily_review"), settings.dailyReview).toInt(&dailyReviewOk);
    // -1 lies outside the accepted range, so the check further down reports it together with the
    // other problems.
    if (!dailyReviewOk) settings.dailyReview = -1;
    if (ini.status() != QSettings::NoError)
      problems << QStringLiteral("設定ファイル %1 の書き方が正しくありません。").arg(file);
  }
  if (parser.isSet(listen)) {
    // Plain HTTP on the given address, for a quick start and for scripts.
    const QString value = parser.value(listen);
    // The last colon is the separator because an IPv6 address has colons of its own: "[::1]:8080"
    // gives address "::1" and port 8080. Without a colon, or with nothing before it, portOk stays
    // false and the value is reported.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    settings.address = value.left(colon).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    settings.port = colon > 0 ? value.mid(colon + 1).toInt(&portOk) : 0;
    // Clearing both makes https() false, even when the ini file named a certificate. The loopback
    // rule below then applies to the new address, and plain_http from the file still counts.
    settings.certificate.clear();
    settings.key.clear();
    if (!portOk)
      problems << QStringLiteral("--listen %1 は ADDRESS:PORT の形ではありません。").arg(value);
  }
  if (parser.isSet(connection)) settings.connection = parser.value(connection);

  if (settings.port < 0 || settings.port > 65535)
    problems << QStringLiteral("ポート %1 は使えません。").arg(settings.port);
  if (settings.connections < 1 || settings.connections > 100)
    problems << QStringLiteral("connections は 1 から 100 の数にしてください。");
  if (settings.loginsPerMinute < 1 || settings.loginsPerMinute > 100000)
    problems << QStringLiteral("logins_per_minute は 1 から 100000 の数にしてください。");
  if (settings.dailyReview < 0 || settings.dailyReview > Settings::kDailyReviewMaximum)
    problems << QStringLiteral("daily_review は 0 から %1 の数にしてください。")
                    .arg(Settings::kDailyReviewMaximum);
  if (settings.connection.isEmpty())
    problems << QStringLiteral(
        "教室のサーバーへの接続文字列がありません (--connection か設定の "
        "connection)。");
  else {
    // A malformed string is signalled by a ServerError, whose message joins the list so that it is
    // shown with the other problems.
    try {
      checkConnectionString(settings.connection);
    } catch (const ServerError& error) {
      problems << error.message();
    }
  }
  // True when exactly one of the two is set; both empty means plain HTTP.
  if (settings.certificate.isEmpty() != settings.key.isEmpty())
    problems << QStringLiteral("HTTPS には certificate と key の両方が要ります。");
  if (!settings.https() && !settings.plainHttpAllowed && !isLoopback(settings.address))
    problems << QStringLiteral(
                    "暗号化しない HTTP はループバック (127.0.0.1 など) でだけ使えます。"
                    "アドレス %1 で使うには certificate と key を設定するか、"
                    "設定ファイルで plain_http=true としてください。")
                    .arg(settings.address);
  return problems;
}
