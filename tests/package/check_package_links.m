function check_package_links(folder, d3xx, d2xx, usb3, usb2)
  % A package installed with D3XX_LIBRARY / D2XX_LIBRARY set: every plug-in of the USB3 commands
  % needs the library named by D3XX_LIBRARY and finds it through its folder, every plug-in of the
  % USB2 commands likewise for D2XX_LIBRARY (the names of the families in commands.tsv), and none
  % needs a simulated driver library.
  families = {usb3, d3xx; usb2, d2xx};
  for f = 1:rows(families)
    [library_dir, name, extension] = fileparts(families{f, 2});
    for command = families{f, 1}
      plugin = fullfile(folder, [command{1} '.mex']);
      check(isfile(plugin), 'no %s in %s', [command{1} '.mex'], folder);
      [status, dynamic] = system(sprintf('readelf -d "%s"', plugin));
      check(status == 0, 'readelf failed on %s', plugin);
      check(! isempty(strfind(dynamic, ['[' name extension ']'])), '%s does not need %s', ...
            command{1}, [name extension]);
      check(! isempty(strfind(dynamic, library_dir)), '%s has no run path to %s', ...
            command{1}, library_dir);
    end
  end
  printf('package plug-ins link the libraries named at install time\n');
end

function check(condition, varargin)
  if ! condition
    error('package:check', varargin{:});
  end
end
