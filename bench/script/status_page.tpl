<?
var
  i, j: Integer;
  entry: TStringList;
  rowClass: string;

function StatusColor(const Status: string): string;
begin
  case Status of
    'good': Result := '#2e7d32';
    'warning': Result := '#f9a825';
  else
    Result := '#c62828';
  end;
end;
?><!DOCTYPE html>
<html>
<head>
<meta http-equiv="content-type" content="text/html; charset=ISO-8859-1">
<title>Remote Monitor - <?Write(deviceName);?></title>
<link rel="stylesheet" href="/style.css">
</head>
<body>
<div id="header"><img src="/logo.png" alt=""> Remote Monitor</div>
<form method="get" action="/">
<select name="device" onchange="this.form.submit()">
<?for i := 0 to DeviceCount - 1 do
begin
  entry := GetDevice(i);?>
  <option value="<?Write(entry.Values['id']);?>" <?Write(entry.Values['active']);?>><?Write(entry.Values['name']);?></option>
<?end;?>
</select>
</form>
<table class="summary">
<tr><td>Model</td><td><?Write(deviceName);?></td></tr>
<tr><td>Serial</td><td><?Write(deviceSerial);?></td></tr>
<tr><td>Firmware</td><td><?Write(deviceFirmware);?></td></tr>
<tr><td>Capacity</td><td><?Write(deviceCapacity);?> GB</td></tr>
<tr><td>Partitions</td><td><?Write(devicePartitionLetters);?></td></tr>
<tr><td>Health</td><td style="color:<?Write(StatusColor(healthStatus));?>"><?Write(Format('%d %%', [deviceHealth]));?></td></tr>
<tr><td>Performance</td><td style="color:<?Write(StatusColor(performanceStatus));?>"><?Write(Format('%d %%', [devicePerformance]));?></td></tr>
<tr><td>Temperature</td><td style="color:<?Write(StatusColor(temperatureStatus));?>"><?Write(IntToStr(deviceTemperature));?> &deg;C</td></tr>
</table>
<table class="attributes">
<tr><th>ID</th><th>Name</th><th>Value</th><th>Worst</th><th>Threshold</th><th>Raw</th><th>Health</th><th>Flags</th><th></th></tr>
<?for j := 0 to SmartAttributeCount - 1 do
begin
  entry := GetSmartAttributes(j);
  if j mod 2 = 0 then rowClass := 'even' else rowClass := 'odd';?>
<tr class="<?Write(rowClass);?>">
  <td><?Write(entry.Values['id']);?></td>
  <td title="<?Write(entry.Values['desc']);?>"><?Write(entry.Values['name']);?></td>
  <td><?Write(entry.Values['value']);?></td>
  <td><?Write(entry.Values['worst']);?></td>
  <td><?Write(entry.Values['threshold']);?></td>
  <td><?Write(entry.Values['raw']);?></td>
  <td><?Write(entry.Values['health']);?> %</td>
  <td><?Write(entry.Values['flags']);?></td>
  <td><img src="/<?Write(entry.Values['image']);?>.png" alt=""></td>
</tr>
<?end;?>
</table>
<div id="footer">Graphics: <?Write(graphics);?></div>
</body>
</html>
<??>
