<?
{ Status page of the Remote Monitor, German texts. The page itself is shared. }
const
  LangCode             = 'de';
  TxtTitle             = 'Fernüberwachung';
  TxtDrive             = 'Laufwerk';
  TxtShow              = 'Anzeigen';
  TxtHealth            = 'Zustand';
  TxtPerformance       = 'Leistung';
  TxtTemperature       = 'Temperatur';
  TxtGood              = 'Gut';
  TxtWarning           = 'Warnung';
  TxtCritical          = 'Kritisch';
  TxtNotAvailable      = 'Nicht verfügbar';
  TxtSerial            = 'Seriennummer';
  TxtFirmware          = 'Firmware';
  TxtCapacity          = 'Kapazität';
  TxtLetters           = 'Laufwerksbuchstaben';
  TxtAttributes        = 'S.M.A.R.T.-Attribute';
  TxtId                = 'ID';
  TxtAttribute         = 'Attribut';
  TxtValue             = 'Wert';
  TxtWorst             = 'Schlechtester';
  TxtThreshold         = 'Grenzwert';
  TxtRaw               = 'Rohwert';
  TxtFlagList          = 'Flags';
  TxtNoDrive           = 'Es wurde kein Laufwerk mit S.M.A.R.T.-Daten gefunden.';
  TxtNoAttributes      = 'Dieses Laufwerk meldet keine S.M.A.R.T.-Attribute.';
  TxtLegendHealth      = 'zählt für den Zustand';
  TxtLegendPerformance = 'zählt für die Leistung';
  TxtLegendBoth        = 'zählt für Zustand und Leistung';
  TxtLegendInfo        = 'nur zur Information';
  TxtFlagC             = 'kritisch';
  TxtFlagP             = 'Leistung';
  TxtFlagO             = 'online erfasst';
  TxtFlagR             = 'Fehlerrate';
  TxtFlagE             = 'Ereigniszähler';
  TxtFlagS             = 'selbsterhaltend';
  TxtFooter            = 'Mit „Anzeigen“ wird das Laufwerk neu gelesen.';

{$I ../templates/status_page.inc}
?>
