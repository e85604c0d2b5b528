<?
{ Status page of the Remote Monitor, Spanish texts. The page itself is shared. }
const
  LangCode             = 'es';
  TxtTitle             = 'Monitor remoto';
  TxtDrive             = 'Unidad';
  TxtShow              = 'Mostrar';
  TxtHealth            = 'Salud';
  TxtPerformance       = 'Rendimiento';
  TxtTemperature       = 'Temperatura';
  TxtGood              = 'Bueno';
  TxtWarning           = 'Advertencia';
  TxtCritical          = 'Crítico';
  TxtNotAvailable      = 'No disponible';
  TxtSerial            = 'Número de serie';
  TxtFirmware          = 'Firmware';
  TxtCapacity          = 'Capacidad';
  TxtLetters           = 'Letras de unidad';
  TxtAttributes        = 'Atributos S.M.A.R.T.';
  TxtId                = 'ID';
  TxtAttribute         = 'Atributo';
  TxtValue             = 'Valor';
  TxtWorst             = 'Peor';
  TxtThreshold         = 'Umbral';
  TxtRaw               = 'Valor bruto';
  TxtFlagList          = 'Indicadores';
  TxtNoDrive           = 'No se ha encontrado ninguna unidad con datos S.M.A.R.T.';
  TxtNoAttributes      = 'Esta unidad no informa de atributos S.M.A.R.T.';
  TxtLegendHealth      = 'cuenta para la salud';
  TxtLegendPerformance = 'cuenta para el rendimiento';
  TxtLegendBoth        = 'cuenta para salud y rendimiento';
  TxtLegendInfo        = 'solo informativo';
  TxtFlagC             = 'crítico';
  TxtFlagP             = 'rendimiento';
  TxtFlagO             = 'recogido en línea';
  TxtFlagR             = 'tasa de errores';
  TxtFlagE             = 'contador de eventos';
  TxtFlagS             = 'autoconservación';
  TxtFooter            = 'El botón Mostrar vuelve a leer la unidad.';

{$I ../templates/status_page.inc}
?>
