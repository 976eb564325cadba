# SPDX-License-Identifier: GPL-3.0-or-later
# Manual check of the live window through the accessibility bus, started by scripts/a11y-walk.sh:
#   a11y-walk.py compare                      the list's cells against `quenvaryctl ps --json`
#   a11y-walk.py 'HEADER[+HEADER...]' A,B,C B  clicks those column headers, selects B's row and
#                                             terminates it; A and C must live on. SELECT=click
#                                             clicks the row, SELECT=before-sort selects it first.
import json, os, subprocess, sys, time
import pyatspi

WORK = os.environ["WALK_DIR"]
CTL = os.environ['QUENVARYCTL']
HEADERS = ['Process Name', 'Memory usage Kb', 'ID', 'Threads', 'Path']
failures = []

def say(*a):
    print(*a, flush=True)

def check(ok, what):
    say(('PASS ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)

def app():
    for _ in range(60):
        for a in pyatspi.Registry.getDesktop(0):
            if a and 'quenvary' in (a.name or '').lower() and 'ctl' not in (a.name or '').lower():
                return a
        time.sleep(0.5)
    sys.exit('no quenvary application on the accessibility bus')

def walk(node, depth=0):
    if depth > 25 or node is None:
        return
    yield node
    try:
        n = node.childCount
    except Exception:
        return
    for i in range(n):
        try:
            c = node.getChildAtIndex(i)
        except Exception:
            continue
        # rows of tables are read through the table interface, not walked
        if c is not None and c.getRoleName() in ('table cell', 'list item', 'tree item'):
            continue
        yield from walk(c, depth + 1)

def find(root, pred):
    for n in walk(root):
        try:
            if pred(n):
                return n
        except Exception:
            pass
    return None

def headers_of(t):
    tab = t.queryTable()
    out = []
    for c in range(tab.nColumns):
        h = tab.getColumnHeader(c)
        out.append(h.name if h is not None else tab.getColumnDescription(c))
    return out

def process_table(root):
    # the list whose column headers are the process list's
    best = None
    for n in walk(root):
        try:
            if n.getRoleName() not in ('table', 'tree table', 'tree', 'list'):
                continue
            hs = headers_of(n)
        except Exception:
            continue
        if hs[:5] == HEADERS:
            if best is not None:
                say('WARNING: two process tables found')
            best = n
    return best

def rows(t):
    tab = t.queryTable()
    hs = headers_of(t)
    idx = {h: hs.index(h) for h in HEADERS}
    out = []
    for r in range(tab.nRows):
        out.append({h: tab.getAccessibleAt(r, idx[h]).name for h in HEADERS})
    return out

def click_at(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(x + w // 2), str(y + h // 2), 'click', '1'], check=True)

def click_header(t, text):
    tab = t.queryTable()
    c = headers_of(t).index(text)
    click_at(tab.getColumnHeader(c))
    time.sleep(1.5)

def press(node):
    node.queryAction().doAction(0)

def alive(pid):
    try:
        st = open('/proc/%d/stat' % pid).read()
    except FileNotFoundError:
        return False
    return st[st.rindex(')') + 2] != 'Z'

def open_process_page(A):
    item = find(A, lambda n: n.getRoleName() == 'menu item' and n.name == 'Process Manager')
    if item is None:
        sys.exit('no "Process Manager" menu item')
    press(item)
    for _ in range(30):
        time.sleep(1)
        t = process_table(A)
        if t is not None and t.queryTable().nRows > 3:
            return t
    sys.exit('no process table appeared')

def names(rs):
    return [r['Process Name'] for r in rs]

def terminate_check(A, t, pids, sorts, victim, shot):
    before = rows(t)
    i_before = names(before).index(victim) if victim in names(before) else -1
    pre = os.environ.get('SELECT') == 'before-sort'
    if pre:
        # the row is chosen first; the sort has to carry the choice along with the row
        t.queryTable().addRowSelection(i_before)
        time.sleep(1.5)
    for s in sorts:
        click_header(t, s)
    t = process_table(A)
    after = rows(t)
    say('sorted by', sorts, 'first rows:', [(r['Process Name'], r['Memory usage Kb']) for r in after[:4]])
    ns = names(after)
    for w in pids:
        check(w in ns, '%s is listed after sorting by %s' % (w, sorts))
    i_after = ns.index(victim)
    say('%s row index before sorting %d, after %d' % (victim, i_before, i_after))
    if pre:
        pass
    elif os.environ.get('SELECT') == 'click':
        cell = t.queryTable().getAccessibleAt(i_after, 0)
        if cell.getState().contains(pyatspi.STATE_SHOWING):
            click_at(cell)
        else:
            # out of sight: click a row on screen, then walk to it with the keys, as a user would
            tab = t.queryTable()
            shown = next(r for r in range(tab.nRows)
                         if tab.getAccessibleAt(r, 0).getState().contains(pyatspi.STATE_SHOWING))
            click_at(tab.getAccessibleAt(shown, 0))
            time.sleep(0.5)
            key = 'Down' if i_after > shown else 'Up'
            subprocess.run(['xdotool', 'key', '--delay', '60'] + [key] * abs(i_after - shown), check=True)
            say('clicked row %d, then %s x%d' % (shown, key, abs(i_after - shown)))
    else:
        t.queryTable().addRowSelection(i_after)
    time.sleep(1.5)
    sel = t.queryTable().getSelectedRows()
    check(list(sel) == [i_after], 'selected rows %s == [%d]' % (list(sel), i_after))
    btn = find(A, lambda n: n.getRoleName() in ('push button', 'link') and
               (n.name or '').startswith('Terminate ') and n.getState().contains(pyatspi.STATE_SHOWING))
    say('terminate control:', btn.getRoleName() if btn else None, repr(btn.name if btn else None))
    check(btn is not None and btn.name == 'Terminate %s Process' % victim,
          'terminate control names the selected program %s' % victim)
    # pressed as a screen reader presses it: the call must return before the question is answered
    started = time.monotonic()
    press(btn)
    took = time.monotonic() - started
    check(took < 2, 'pressing the terminate control returns at once (%.2f s)' % took)
    dlg = None
    for _ in range(20):
        time.sleep(0.5)
        for a in pyatspi.Registry.getDesktop(0):
            dlg = find(a, lambda n: n.getRoleName() in ('dialog', 'alert') and
                       n.getState().contains(pyatspi.STATE_SHOWING))
            if dlg:
                break
        if dlg:
            break
    if dlg is None:
        check(False, 'a question is asked')
        return t
    texts = [n.name for n in walk(dlg) if n.getRoleName() == 'label' and n.name]
    say('question:', repr(dlg.name), texts)
    check(any(victim in x for x in texts), 'the question names %s' % victim)
    subprocess.run(['import', '-window', 'root', shot])
    say('screenshot', shot)
    if not any(victim in x for x in texts):
        # the window would end another program than the one chosen: refuse it
        no = find(dlg, lambda n: n.getRoleName() == 'push button' and n.name.replace('&', '') == 'No')
        click_at(no)
        time.sleep(2)
        return process_table(A)
    yes = find(dlg, lambda n: n.getRoleName() == 'push button' and n.name.replace('&', '') == 'Yes')
    try:
        press(yes)
    except Exception as e:
        say('pressing Yes:', e)
    time.sleep(4)
    for w, pid in pids.items():
        if w == victim:
            check(not alive(pid), '%s (pid %d) has ended' % (w, pid))
        else:
            check(alive(pid), '%s (pid %d) still runs' % (w, pid))
    t = process_table(A)
    if t is None:
        check(False, 'the process list is still there after the question')
        return t
    ns = names(rows(t))
    check(victim not in ns, 'the list no longer shows %s' % victim)
    for w in pids:
        if w != victim:
            check(w in ns, 'the list still shows %s' % w)
    return t

def compare_with_ctl(t):
    env = dict(os.environ)
    win = rows(t)
    out = subprocess.run([CTL, 'ps', '--json'], capture_output=True, text=True, env=env)
    say('quenvaryctl ps --json exit', out.returncode, 'stderr:', out.stderr.strip()[:300])
    ctl = json.loads(out.stdout)
    if isinstance(ctl, dict):
        for k in ('processes', 'rows'):
            if k in ctl:
                ctl = ctl[k]
    say('window rows %d, ctl rows %d' % (len(win), len(ctl)))
    def s(v):
        return '' if v is None else str(v)
    wkey = [(r['Process Name'], r['ID']) for r in win]
    ckey = [(s(c['name']), s(c['pid'])) for c in ctl]
    only_w = [k for k in wkey if k not in ckey]
    only_c = [k for k in ckey if k not in wkey]
    say('only in the window:', only_w)
    say('only in quenvaryctl:', only_c)
    common_w = [k for k in wkey if k in ckey]
    common_c = [k for k in ckey if k in wkey]
    check(common_w == common_c, 'rows both list come in the same order')
    if common_w != common_c:
        for i, (a, b) in enumerate(zip(common_w, common_c)):
            if a != b:
                say('  first order difference at', i, 'window', a, 'ctl', b)
                break
    cmap = {(s(c['name']), s(c['pid'])): c for c in ctl}
    diffs = []
    mism = 0
    for r in win:
        c = cmap.get((r['Process Name'], r['ID']))
        if c is None:
            continue
        if r['Path'] != s(c['path']):
            mism += 1
            say('  MISMATCH %s pid %s Path: window %r ctl %r' % (r['Process Name'], r['ID'], r['Path'], c['path']))
        # the window's list is a snapshot from when the page opened: threads come and go since
        if r['Threads'] != s(c['threads']):
            say('  threads changed since the snapshot: %s pid %s window %r ctl %r' %
                (r['Process Name'], r['ID'], r['Threads'], c['threads']))
        try:
            d = abs(int(r['Memory usage Kb'].replace(',', '')) - int(c['workingSetKb']))
            diffs.append((d, r['Process Name'], r['ID'], r['Memory usage Kb'], c['workingSetKb']))
        except (ValueError, TypeError):
            if r['Memory usage Kb'] != s(c['workingSetKb']):
                say('  MISMATCH working set %s: window %r ctl %r' % (r['Process Name'], r['Memory usage Kb'], c['workingSetKb']))
                mism += 1
    check(mism == 0, 'paths and working-set forms agree on every common row (%d mismatches)' % mism)
    diffs.sort(reverse=True)
    say('largest working-set differences (kB, name, pid, window, ctl):', diffs[:3])
    say('rows compared: %d' % len(common_w))
    return win, ctl

def main():
    mode = sys.argv[1]
    pids = {w: int(open(os.path.join(WORK, w + '.pid')).read()) for w in sys.argv[2].split(',')} if len(sys.argv) > 2 else {}
    A = app()
    t = open_process_page(A)
    say('process table role', t.getRoleName(), 'headers', headers_of(t), 'rows', t.queryTable().nRows)
    if mode == 'compare':
        compare_with_ctl(t)
    else:
        sorts = mode.split('+')  # e.g. "Memory usage Kb+Process Name"
        victim = sys.argv[3]
        terminate_check(A, t, pids, sorts, victim, os.path.join(WORK, 'question-%s.png' % mode.replace(' ', '_').replace('+', '-')))
    say('FAILURES:', failures if failures else 'none')
    sys.exit(1 if failures else 0)

main()
