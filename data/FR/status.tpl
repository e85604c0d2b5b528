<?
{ Status page of the Remote Monitor, French texts. The page itself is shared. }
const
  LangCode             = 'fr';
  TxtTitle             = 'Surveillance à distance';
  TxtDrive             = 'Disque';
  TxtShow              = 'Afficher';
  TxtHealth            = 'Santé';
  TxtPerformance       = 'Performance';
  TxtTemperature       = 'Température';
  TxtGood              = 'Bon';
  TxtWarning           = 'Avertissement';
  TxtCritical          = 'Critique';
  TxtNotAvailable      = 'Non disponible';
  TxtSerial            = 'Numéro de série';
  TxtFirmware          = 'Micrologiciel';
  TxtCapacity          = 'Capacité';
  TxtLetters           = 'Lettres de lecteur';
  TxtAttributes        = 'Attributs S.M.A.R.T.';
  TxtId                = 'ID';
  TxtAttribute         = 'Attribut';
  TxtValue             = 'Valeur';
  TxtWorst             = 'Pire';
  TxtThreshold         = 'Seuil';
  TxtRaw               = 'Valeur brute';
  TxtFlagList          = 'Indicateurs';
  TxtNoDrive           = 'Aucun disque avec des données S.M.A.R.T. na été trouvé.';
  TxtNoAttributes      = 'Ce disque ne signale aucun attribut S.M.A.R.T.';
  TxtLegendHealth      = 'compte pour la santé';
  TxtLegendPerformance = 'compte pour la performance';
  TxtLegendBoth        = 'compte pour la santé et la performance';
  TxtLegendInfo        = 'à titre dinformation';
  TxtFlagC             = 'critique';
  TxtFlagP             = 'performance';
  TxtFlagO             = 'collecté en ligne';
  TxtFlagR             = 'taux derreurs';
  TxtFlagE             = 'compteur dévénements';
  TxtFlagS             = 'auto-préservation';
  TxtFooter            = 'Le bouton Afficher relit le disque.';

{$I ../templates/status_page.inc}
?>
