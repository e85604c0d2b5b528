<?
{ Status page of the Remote Monitor, English texts. The page itself is shared. }
const
  LangCode             = 'en';
  TxtTitle             = 'Remote Monitor';
  TxtDrive             = 'Drive';
  TxtShow              = 'Show';
  TxtHealth            = 'Health';
  TxtPerformance       = 'Performance';
  TxtTemperature       = 'Temperature';
  TxtGood              = 'Good';
  TxtWarning           = 'Warning';
  TxtCritical          = 'Critical';
  TxtNotAvailable      = 'Not available';
  TxtSerial            = 'Serial number';
  TxtFirmware          = 'Firmware';
  TxtCapacity          = 'Capacity';
  TxtLetters           = 'Drive letters';
  TxtAttributes        = 'S.M.A.R.T. attributes';
  TxtId                = 'ID';
  TxtAttribute         = 'Attribute';
  TxtValue             = 'Value';
  TxtWorst             = 'Worst';
  TxtThreshold         = 'Threshold';
  TxtRaw               = 'Raw value';
  TxtFlagList          = 'Flags';
  TxtNoDrive           = 'No drive with S.M.A.R.T. data has been found.';
  TxtNoAttributes      = 'This drive reports no S.M.A.R.T. attributes.';
  TxtLegendHealth      = 'counts for the health';
  TxtLegendPerformance = 'counts for the performance';
  TxtLegendBoth        = 'counts for health and performance';
  TxtLegendInfo        = 'for information only';
  TxtFlagC             = 'critical';
  TxtFlagP             = 'performance';
  TxtFlagO             = 'collected online';
  TxtFlagR             = 'error rate';
  TxtFlagE             = 'event count';
  TxtFlagS             = 'self-preserving';
  TxtFooter            = 'Use the Show button to read the drive again.';

{$I ../templates/status_page.inc}
?>
