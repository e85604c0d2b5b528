<?
{ Status page of the Remote Monitor, Italian texts. The page itself is shared. }
const
  LangCode             = 'it';
  TxtTitle             = 'Monitoraggio remoto';
  TxtDrive             = 'Unità';
  TxtShow              = 'Mostra';
  TxtHealth            = 'Salute';
  TxtPerformance       = 'Prestazioni';
  TxtTemperature       = 'Temperatura';
  TxtGood              = 'Buono';
  TxtWarning           = 'Avviso';
  TxtCritical          = 'Critico';
  TxtNotAvailable      = 'Non disponibile';
  TxtSerial            = 'Numero di serie';
  TxtFirmware          = 'Firmware';
  TxtCapacity          = 'Capacità';
  TxtLetters           = 'Lettere di unità';
  TxtAttributes        = 'Attributi S.M.A.R.T.';
  TxtId                = 'ID';
  TxtAttribute         = 'Attributo';
  TxtValue             = 'Valore';
  TxtWorst             = 'Peggiore';
  TxtThreshold         = 'Soglia';
  TxtRaw               = 'Valore grezzo';
  TxtFlagList          = 'Flag';
  TxtNoDrive           = 'Nessuna unità con dati S.M.A.R.T. trovata.';
  TxtNoAttributes      = 'Questa unità non riporta attributi S.M.A.R.T.';
  TxtLegendHealth      = 'conta per la salute';
  TxtLegendPerformance = 'conta per le prestazioni';
  TxtLegendBoth        = 'conta per salute e prestazioni';
  TxtLegendInfo        = 'solo informativo';
  TxtFlagC             = 'critico';
  TxtFlagP             = 'prestazioni';
  TxtFlagO             = 'raccolto online';
  TxtFlagR             = 'tasso di errore';
  TxtFlagE             = 'contatore di eventi';
  TxtFlagS             = 'autoconservazione';
  TxtFooter            = 'Il pulsante Mostra rilegge lunità.';

{$I ../templates/status_page.inc}
?>
