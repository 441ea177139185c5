// Run in the help page by check_help_layout.sh: looks at the page as the
// browser laid it out and appends its findings to the page, in a pre
// element with the id layout-report.
(function () {
  var problems = [];
  var root = document.documentElement;
  var width = root.clientWidth;

  function describe(element) {
    var name = element.tagName.toLowerCase();
    if (element.id) name += '#' + element.id;
    if (element.className) name += '.' + String(element.className).split(/\s+/).join('.');
    var text = (element.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 40);
    return name + (text ? ' ("' + text + '")' : '');
  }

  if (root.scrollWidth > width)
    problems.push('the page is ' + root.scrollWidth + ' px wide in a viewport of ' + width + ' px');

  // Each element that reaches past the viewport or scrolls sideways, but not
  // the elements inside one already named.
  var named = [];
  var elements = document.body.getElementsByTagName('*');
  for (var i = 0; i < elements.length; i++) {
    var element = elements[i];
    var inside = false;
    for (var k = 0; k < named.length && !inside; k++)
      inside = named[k].contains(element);
    if (inside) continue;
    var box = element.getBoundingClientRect();
    var style = getComputedStyle(element);
    if (box.width > 0 && (box.right > width + 0.5 || box.left < -0.5)) {
      problems.push(describe(element) + ' reaches from x = ' + Math.round(box.left) + ' to ' +
                    Math.round(box.right) + ' in a viewport of ' + width + ' px');
      named.push(element);
    } else if (element.scrollWidth > element.clientWidth + 1 && style.overflowX !== 'visible') {
      problems.push(describe(element) + ' scrolls sideways: ' + element.scrollWidth + ' px of content in ' +
                    element.clientWidth + ' px');
      named.push(element);
    }
  }

  // Every link to a place on the page finds an element with that id.
  var links = document.querySelectorAll('a[href]');
  var internal = 0;
  for (var j = 0; j < links.length; j++) {
    var href = links[j].getAttribute('href');
    if (href.charAt(0) !== '#') continue;
    internal++;
    var id = decodeURIComponent(href.slice(1));
    if (id === '' || !document.getElementById(id))
      problems.push('the link ' + href + ' ("' + links[j].textContent.trim() + '") finds no element on the page');
  }

  var report = document.createElement('pre');
  report.id = 'layout-report';
  report.textContent = 'viewport ' + window.innerWidth + ' x ' + window.innerHeight + ', ' + internal +
                       ' links to the page\n' + (problems.length ? problems.join('\n') : 'no problem') + '\n';
  document.body.appendChild(report);
})();
