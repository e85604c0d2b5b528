/*
 * Runs the alarm settings test mail in three steps that the dialog calls in order.
 * CheckTestMailAddresses rejects an address without '@' before any network use.
 * SendTestMailWhileResponsive runs the SMTP exchange of SendTestMail on a worker thread while the
 * caller's thread keeps handling events. TestMailReport turns the resulting TTestMailResult into
 * the icon, caption and text of the box shown. The caller's SmtpClient is used only by the worker
 * until the join, so the calling thread must not touch it during the call.
 */
#include "desktop/alarm_test_mail.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdint>
#include <thread>

#include "desktop/event_wait.h"
#include "desktop/translated_text.h"

namespace kalvex {

TTestMailResult CheckTestMailAddresses(const TEmailSettings& mail) {
  // Only the presence of '@' is checked, so "a@" passes. The sender is checked first, so when both
  // addresses are bad only tm_invalid_sender comes back.
  if (mail.Sender.find('@') == std::string::npos) return TTestMailResult::tm_invalid_sender;
  if (mail.To.find('@') == std::string::npos) return TTestMailResult::tm_invalid_receiver;
  // Here tm_sent only means both checks passed; nothing has been sent.
  return TTestMailResult::tm_sent;
}

TTestMailResult SendTestMail(SmtpClient& client, const TEmailSettings& mail) {
  // Disconnecting first keeps a connection that an earlier test left open from carrying into this
  // exchange.
  client.Disconnect();
  // The port box may hold -1 (no stored port); the port is a 16-bit value.
  const auto port = static_cast<uint16_t>(mail.Port);
  if (!client.Connect(mail.Server, port, kTestMailTimeoutMs, kTestMailTimeoutMs)) {
    return TTestMailResult::tm_no_connection;
  }
  if (mail.Auth && !client.Authenticate(mail.User, mail.Psw)) {
    return TTestMailResult::tm_login_failed;
  }
  const MailMessage message{mail.Sender, mail.To, mail.Subject, mail.Text};
  const bool sent = client.Send(message);
  client.Disconnect();
  return sent ? TTestMailResult::tm_sent : TTestMailResult::tm_send_failed;
}

TTestMailResult SendTestMailWhileResponsive(SmtpClient& client, const TEmailSettings& mail) {
  // The worker writes done and this thread polls it, so it is atomic. The result is plain, because
  // it is read only after join, and join orders the worker's write before that read.
  std::atomic<bool> done = false;
  // The caller never sees this value, because the worker always overwrites it before setting done.
  TTestMailResult result = TTestMailResult::tm_no_connection;
  std::thread exchange([&] {
    result = SendTestMail(client, mail);
    done = true;
  });
  while (!done) ProcessMessagesAndSleep(10);
  // By now the worker has set done, so the join returns at once and releases the thread.
  exchange.join();
  return result;
}

TTestMailReport TestMailReport(TTestMailResult result, const std::string& receivers) {
  using R = TTestMailResult;
  auto error = [](const char* text) {
    return TTestMailReport{TSettingsMessageIcon::Error, "", TranslatedText("AlarmSettings", text)};
  };
  switch (result) {
    case R::tm_invalid_sender:
      return {TSettingsMessageIcon::Warning, "",
              TranslatedText("AlarmSettings",
                             QT_TRANSLATE_NOOP("AlarmSettings",
                                               "Sender E-Mail Adresse seems to be invalid!"))};
    case R::tm_invalid_receiver:
      return {TSettingsMessageIcon::Warning, "",
              TranslatedText("AlarmSettings",
                             QT_TRANSLATE_NOOP("AlarmSettings",
                                               "Receiver E-Mail Adresse seems to be invalid!"))};
    case R::tm_no_connection:
      return error(QT_TRANSLATE_NOOP(
          "AlarmSettings", "Connection could not be established. Verify server adress and port."));
    case R::tm_login_failed:
      return error(
          QT_TRANSLATE_NOOP("AlarmSettings", "Login failed. Verify username and password."));
    case R::tm_send_failed:
      return error(QT_TRANSLATE_NOOP("AlarmSettings",
                                     "Message could not be send. Verify authentication method "
                                     "and sender/receiver adress."));
    case R::tm_sent:
      // Success leaves the switch to build the information box below.
      break;
  }
  // The receivers are inserted as they stand, never read as a format.
  const QString text = QCoreApplication::translate(
                           "AlarmSettings", "Message succesfully send to %1. Check your inbox")
                           .arg(QString::fromStdString(receivers));
  // Only success gets a caption; the error and warning boxes leave it empty.
  return {TSettingsMessageIcon::Information,
          TranslatedText("AlarmSettings", QT_TRANSLATE_NOOP("AlarmSettings", "Message send")),
          text.toStdString()};
}

}  // namespace kalvex
