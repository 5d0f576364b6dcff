// The example package's first unit: what every widget shares.
unit Widgets.Core;

interface

// The version of the widgets, as the package's users may show it.
function WidgetsVersion: string;

implementation

function WidgetsVersion: string;
begin
  Result := '1.0';
end;

end.
