<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>About</name>
    <message>
        <source>Built with &lt;a href="https://www.qt.io/"&gt;Qt&lt;/a&gt;, &lt;a href="https://www.sqlite.org/"&gt;SQLite&lt;/a&gt;, &lt;a href="https://curl.se/"&gt;libcurl&lt;/a&gt; and &lt;a href="https://zlib.net/"&gt;zlib&lt;/a&gt;. Thank you to their authors.</source>
        <translation>Erstellt mit &lt;a href="https://www.qt.io/"&gt;Qt&lt;/a&gt;, &lt;a href="https://www.sqlite.org/"&gt;SQLite&lt;/a&gt;, &lt;a href="https://curl.se/"&gt;libcurl&lt;/a&gt; und &lt;a href="https://zlib.net/"&gt;zlib&lt;/a&gt;. Dank an ihre Autoren.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Community-ID:</source>
        <translation>Community-ID:</translation>
    </message>
</context>
<context>
    <name>AlarmSettings</name>
    <message>
        <source>TELMORA KALVEX has triggered an alarm at {DATE} {TIME}!</source>
        <translation>TELMORA KALVEX hat am {DATE} um {TIME} Alarm ausgelöst!</translation>
    </message>
    <message>
        <source>Device: {DEVICE}</source>
        <translation>Laufwerk: {DEVICE}</translation>
    </message>
    <message>
        <source>Serial: {SERIALNUMBER}</source>
        <translation>Seriennummer: {SERIALNUMBER}</translation>
    </message>
    <message>
        <source>Warning: {WARNINGTEXT}</source>
        <translation>Warnung: {WARNINGTEXT}</translation>
    </message>
    <message>
        <source>Details:</source>
        <translation>Details:</translation>
    </message>
    <message>
        <source>Health: {HEALTH} %</source>
        <translation>Gesundheit: {HEALTH} %</translation>
    </message>
    <message>
        <source>Performance: {PERFORMANCE} %</source>
        <translation>Leistung: {PERFORMANCE} %</translation>
    </message>
    <message>
        <source>Temperature: {TEMPERATURE} °C</source>
        <translation>Temperatur: {TEMPERATURE} °C</translation>
    </message>
    <message>
        <source>The e-mail settings of the alarm rules cannot be read.</source>
        <translation>Die E-Mail-Einstellungen der Alarmregeln können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>TELMORA KALVEX Warning</source>
        <translation>TELMORA KALVEX Warnung</translation>
    </message>
    <message>
        <source>Please enter E-Mail Server URL!</source>
        <translation>Bitte geben Sie die Adresse des E-Mail-Servers ein!</translation>
    </message>
    <message>
        <source>Please enter login data for SMTP Authentication!</source>
        <translation>Bitte geben Sie die Anmeldedaten für die SMTP-Authentifizierung ein!</translation>
    </message>
    <message>
        <source>Please enter an email subject!</source>
        <translation>Bitte geben Sie einen Betreff für die E-Mail ein!</translation>
    </message>
    <message>
        <source>Please enter text or click "Default" to use the default warning text.</source>
        <translation>Bitte geben Sie einen Text ein oder klicken Sie auf „Standard“, um den vorgegebenen Warntext zu verwenden.</translation>
    </message>
    <message>
        <source>The application seems not to exist. Make sure you select an existing executable file!</source>
        <translation>Das Programm scheint nicht zu existieren. Wählen Sie bitte eine vorhandene ausführbare Datei!</translation>
    </message>
    <message>
        <source>Please enter a warning text!</source>
        <translation>Bitte geben Sie einen Warntext ein!</translation>
    </message>
    <message>
        <source>Sender E-Mail Adresse seems to be invalid!</source>
        <translation>Die E-Mail-Adresse des Absenders scheint ungültig zu sein!</translation>
    </message>
    <message>
        <source>Receiver E-Mail Adresse seems to be invalid!</source>
        <translation>Die E-Mail-Adresse des Empfängers scheint ungültig zu sein!</translation>
    </message>
    <message>
        <source>Connection could not be established. Verify server adress and port.</source>
        <translation>Die Verbindung konnte nicht hergestellt werden. Prüfen Sie Serveradresse und Port.</translation>
    </message>
    <message>
        <source>Login failed. Verify username and password.</source>
        <translation>Die Anmeldung ist fehlgeschlagen. Prüfen Sie Benutzername und Passwort.</translation>
    </message>
    <message>
        <source>Message could not be send. Verify authentication method and sender/receiver adress.</source>
        <translation>Die Nachricht konnte nicht gesendet werden. Prüfen Sie die Authentifizierungsmethode und die Adressen von Absender und Empfänger.</translation>
    </message>
    <message>
        <source>Message succesfully send to %1. Check your inbox</source>
        <translation>Die Nachricht wurde an %1 gesendet. Prüfen Sie Ihren Posteingang</translation>
    </message>
    <message>
        <source>Message send</source>
        <translation>Nachricht gesendet</translation>
    </message>
</context>
<context>
    <name>AttributeTable</name>
    <message>
        <source>OK (100%)</source>
        <translation>OK (100%)</translation>
    </message>
    <message>
        <source>Warning (&lt;80%)</source>
        <translation>Warnung (&lt;80%)</translation>
    </message>
    <message>
        <source>Critical (&lt;40%)</source>
        <translation>Kritisch (&lt;40%)</translation>
    </message>
    <message>
        <source>Health</source>
        <translation>Gesundheit</translation>
    </message>
    <message>
        <source>Performance</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Attribute Description:</source>
        <translation>Beschreibung des Attributs:</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Min. Value</source>
        <translation>Min. Wert</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Schwelle</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>Rohwert</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>Flags</translation>
    </message>
</context>
<context>
    <name>DriveList</name>
    <message>
        <source>Device</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>Partitions</source>
        <translation>Partitionen</translation>
    </message>
    <message>
        <source>Capacity</source>
        <translation>Kapazität</translation>
    </message>
    <message>
        <source>Health</source>
        <translation>Gesundheit</translation>
    </message>
    <message>
        <source>Performance</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Status of "%s"</source>
        <translation>Status von „%s“</translation>
    </message>
</context>
<context>
    <name>GeneralSettings</name>
    <message>
        <source>The passwords, you've entered for the Remote Monitor are not equal!</source>
        <translation>Die Passwörter, die Sie für den Remote Monitor eingegeben haben, stimmen nicht überein!</translation>
    </message>
</context>
<context>
    <name>HelpFile</name>
    <message>
        <source>The help could not be opened: no program was found to show it (xdg-open and a web browser).

%1</source>
        <translation>Die Hilfe konnte nicht geöffnet werden: Es wurde kein Programm gefunden, das sie anzeigen kann (xdg-open und ein Webbrowser).

%1</translation>
    </message>
</context>
<context>
    <name>Languages</name>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Some sectors are damaged or not reliable. If the count of reallocated sectors increases you should replace the device.</source>
        <translation>Einige Sektoren sind beschädigt oder nicht zuverlässig. Wenn die Zahl der ersetzten Sektoren steigt, sollten Sie das Laufwerk austauschen.</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Health</source>
        <translation>Gesundheit</translation>
    </message>
    <message>
        <source>Performance</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>No S.M.A.R.T capable drives were found!</source>
        <translation>Es wurden keine S.M.A.R.T-fähigen Laufwerke gefunden!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Remote Monitor could not be activated. Make sure you´ve set a password.</source>
        <translation>Der Remote Monitor konnte nicht aktiviert werden. Stellen Sie sicher, dass Sie ein Passwort festgelegt haben.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>NotifyForm</name>
    <message>
        <source>The page cannot be shown here; open it in your browser:&lt;br&gt;&lt;a href="%1"&gt;%2&lt;/a&gt;</source>
        <translation>Die Seite kann hier nicht angezeigt werden; öffnen Sie sie in Ihrem Browser:&lt;br&gt;&lt;a href="%1"&gt;%2&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>Ribbon</name>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Alarm Settings</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Remote Monitor</source>
        <translation>Remote Monitor</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Help &amp; Support</source>
        <translation>Hilfe &amp; Support</translation>
    </message>
</context>
<context>
    <name>SettingsRefusal</name>
    <message>
        <source>The KALVEX service did not let you change its settings; nothing was changed.</source>
        <translation>Der KALVEX-Dienst hat die Änderung seiner Einstellungen nicht zugelassen; es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The KALVEX service keeps its alarm settings to its administrators; they cannot be shown to you.</source>
        <translation>Der KALVEX-Dienst zeigt seine Alarmeinstellungen nur seinen Administratoren; sie können Ihnen nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>It admits only root, the service's own user and members of the group "kalvex". Ask your administrator to add your account to that group (for example: sudo usermod -aG kalvex &lt;your user name&gt;), then log out and in again.</source>
        <translation>Er lässt nur root, seinen eigenen Benutzer und Mitglieder der Gruppe „kalvex“ zu. Bitten Sie Ihren Administrator, Ihr Konto in diese Gruppe aufzunehmen (zum Beispiel: sudo usermod -aG kalvex &lt;Ihr Benutzername&gt;), und melden Sie sich dann ab und wieder an.</translation>
    </message>
</context>
<context>
    <name>SettingsServiceCheck</name>
    <message>
        <source>Connection to Kalvex Service could not be established!</source>
        <translation>Die Verbindung zum Kalvex-Dienst konnte nicht hergestellt werden!</translation>
    </message>
</context>
<context>
    <name>Splash</name>
    <message>
        <source>Splashscreen</source>
        <translation>Startbildschirm</translation>
    </message>
    <message>
        <source>Searching for Updates...</source>
        <translation>Suche nach Updates...</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>Health is OK. The device works reliable and there are no problems</source>
        <translation>Die Gesundheit ist in Ordnung. Das Laufwerk arbeitet zuverlässig und es gibt keine Probleme</translation>
    </message>
    <message>
        <source>Health is degraded. Make sure to backup data and if health continues to degrade replace HDD.</source>
        <translation>Die Gesundheit hat nachgelassen. Sichern Sie Ihre Daten und tauschen Sie die Festplatte aus, wenn die Gesundheit weiter sinkt.</translation>
    </message>
    <message>
        <source>Health is critical low. Replace the device to prevent data loss.</source>
        <translation>Die Gesundheit ist kritisch niedrig. Tauschen Sie das Laufwerk aus, um Datenverlust zu vermeiden.</translation>
    </message>
    <message>
        <source>Performance is OK. There are no transfer problems</source>
        <translation>Die Leistung ist in Ordnung. Es gibt keine Übertragungsprobleme</translation>
    </message>
    <message>
        <source>Performance is degraded. Make sure cables are not damaged and avoid vibration of the HDD</source>
        <translation>Die Leistung hat nachgelassen. Prüfen Sie die Kabel auf Schäden und vermeiden Sie Erschütterungen der Festplatte</translation>
    </message>
    <message>
        <source>Performance is critical low. Backup your data and check cables and connections of the HDD</source>
        <translation>Die Leistung ist kritisch niedrig. Sichern Sie Ihre Daten und prüfen Sie Kabel und Anschlüsse der Festplatte</translation>
    </message>
    <message>
        <source>Temperature is OK. There are no problems</source>
        <translation>Die Temperatur ist in Ordnung. Es gibt keine Probleme</translation>
    </message>
    <message>
        <source>Temperature is high. Try to improve cooling to prevent read/write errors</source>
        <translation>Die Temperatur ist hoch. Verbessern Sie die Kühlung, um Lese- und Schreibfehler zu vermeiden</translation>
    </message>
    <message>
        <source>Temperature is to high and may damage the device. Try to improve cooling or shutdown the PC for a few minutes</source>
        <translation>Die Temperatur ist zu hoch und kann das Laufwerk beschädigen. Verbessern Sie die Kühlung oder schalten Sie den PC für einige Minuten aus</translation>
    </message>
    <message>
        <source>OK (%d %%)</source>
        <translation>OK (%d %%)</translation>
    </message>
    <message>
        <source>Warning (%d %%)</source>
        <translation>Warnung (%d %%)</translation>
    </message>
    <message>
        <source>Critical (%d %%)</source>
        <translation>Kritisch (%d %%)</translation>
    </message>
    <message>
        <source>OK (%d °C)</source>
        <translation>OK (%d °C)</translation>
    </message>
    <message>
        <source>High (%d °C)</source>
        <translation>Hoch (%d °C)</translation>
    </message>
    <message>
        <source>Critical (%d °C)</source>
        <translation>Kritisch (%d °C)</translation>
    </message>
    <message>
        <source>Good (%d %%)</source>
        <translation>Gut (%d %%)</translation>
    </message>
    <message>
        <source>Fair (%d %%)</source>
        <translation>Mäßig (%d %%)</translation>
    </message>
    <message>
        <source>Perfect (%d %%)</source>
        <translation>Perfekt (%d %%)</translation>
    </message>
</context>
<context>
    <name>TfmSettings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Thresholds</source>
        <translation>Schwellenwerte</translation>
    </message>
    <message>
        <source>You may define the thresholds for Health, Performance and Temperature.  If Health or Performance are below this threshold or Temperatur exceeds the threshold an optional action can be performed. </source>
        <translation>Hier legen Sie die Schwellenwerte für Gesundheit, Leistung und Temperatur fest. Liegen Gesundheit oder Leistung unter dem Schwellenwert oder übersteigt die Temperatur ihren Schwellenwert, kann eine Aktion ausgeführt werden. </translation>
    </message>
    <message>
        <source>Health Thresholds</source>
        <translation>Schwellenwerte Gesundheit</translation>
    </message>
    <message>
        <source>Warning (%) :</source>
        <translation>Warnung (%) :</translation>
    </message>
    <message>
        <source>Critical (%) :</source>
        <translation>Kritisch (%) :</translation>
    </message>
    <message>
        <source>Performance Thresholds</source>
        <translation>Schwellenwerte Leistung</translation>
    </message>
    <message>
        <source>Temperature Thresholds</source>
        <translation>Schwellenwerte Temperatur</translation>
    </message>
    <message>
        <source>Warning (° C) :</source>
        <translation>Warnung (° C) :</translation>
    </message>
    <message>
        <source>Critical  (° C) :</source>
        <translation>Kritisch (° C) :</translation>
    </message>
    <message>
        <source>Alarm-Message</source>
        <translation>Alarmmeldung</translation>
    </message>
    <message>
        <source>Enable for warning threshold</source>
        <translation>Bei Warnschwelle auslösen</translation>
    </message>
    <message>
        <source>Enable for critical threshold</source>
        <translation>Bei kritischer Schwelle auslösen</translation>
    </message>
    <message>
        <source>Message Text:</source>
        <translation>Meldungstext:</translation>
    </message>
    <message>
        <source>&amp;Default Text</source>
        <translation>&amp;Standardtext</translation>
    </message>
    <message>
        <source>E-Mail Notification</source>
        <translation>E-Mail-Benachrichtigung</translation>
    </message>
    <message>
        <source>Server Settings</source>
        <translation>Servereinstellungen</translation>
    </message>
    <message>
        <source>SMTP Server:</source>
        <translation>SMTP-Server:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Server requires Authentification</source>
        <translation>Server erfordert Authentifizierung</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Message Settings</source>
        <translation>Nachrichteneinstellungen</translation>
    </message>
    <message>
        <source>Sender:</source>
        <translation>Absender:</translation>
    </message>
    <message>
        <source>Receiver:</source>
        <translation>Empfänger:</translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation>Betreff:</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Nachricht:</translation>
    </message>
    <message>
        <source>Default Text</source>
        <translation>Standardtext</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Launch Application</source>
        <translation>Programm starten</translation>
    </message>
    <message>
        <source>Application Executable File:</source>
        <translation>Ausführbare Programmdatei:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Shutdown PC</source>
        <translation>PC herunterfahren</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    </context>
<context>
    <name>TfrmGeneralSettings</name>
    <message>
        <source>General Settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Choose, how often the S.M.A.R.T State will be updated by the KALVEX-Service</source>
        <translation>Wählen Sie, wie oft der KALVEX-Dienst den S.M.A.R.T-Zustand aktualisiert</translation>
    </message>
    <message>
        <source>Every</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Remote Monitor</source>
        <translation>Remote Monitor</translation>
    </message>
    <message>
        <source>You can view the status of your disks easily over the network with a arbitrary browser by entering the following URL:</source>
        <translation>Sie können den Zustand Ihrer Laufwerke bequem über das Netzwerk mit einem beliebigen Browser ansehen, indem Sie folgende Adresse eingeben:</translation>
    </message>
    <message>
        <source>Enable Remote-Monitoring</source>
        <translation>Remote-Überwachung aktivieren</translation>
    </message>
    <message>
        <source>Webserver-Port</source>
        <translation>Webserver-Port</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Repeat Password:</source>
        <translation>Passwort wiederholen:</translation>
    </message>
    <message>
        <source>Please use a arbitrary username and your choosen password to login to the Remote Monitor.</source>
        <translation>Melden Sie sich am Remote Monitor mit einem beliebigen Benutzernamen und Ihrem gewählten Passwort an.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmHTMLNotify</name>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TfrmUpdate</name>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Downloading Update...</source>
        <translation>Update wird heruntergeladen...</translation>
    </message>
</context>
<context><name>kalvex::TfmSettings</name><message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context></TS>