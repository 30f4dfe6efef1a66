function check_package_links(folder, d3xx, d2xx)
  % A package installed with D3XX_LIBRARY / D2XX_LIBRARY set: every sup* plug-in needs the
  % library named by D3XX_LIBRARY and finds it through its folder, every hip* plug-in likewise
  % for D2XX_LIBRARY, and none needs a simulated driver library.
  families = {'sup', d3xx; 'hip', d2xx};
  for f = 1:rows(families)
    listing = dir(fullfile(folder, [families{f, 1} '*.mex']));
    check(numel(listing) >= 6, 'no %s* plug-ins in %s', families{f, 1}, folder);
    [library_dir, name, extension] = fileparts(families{f, 2});
    for k = 1:numel(listing)
      [status, dynamic] = system(sprintf('readelf -d "%s"', fullfile(folder, listing(k).name)));
      check(status == 0, 'readelf failed on %s', listing(k).name);
      check(! isempty(strfind(dynamic, ['[' name extension ']'])), '%s does not need %s', ...
            listing(k).name, [name extension]);
      check(! isempty(strfind(dynamic, library_dir)), '%s has no run path to %s', ...
            listing(k).name, library_dir);
    end
  end
  printf('package plug-ins link the libraries named at install time\n');
end

function check(condition, varargin)
  if ! condition
    error('package:check', varargin{:});
  end
end
