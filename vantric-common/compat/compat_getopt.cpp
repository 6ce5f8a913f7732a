#include <compat/getopt.h>

#include <algorithm>
#include <cstring>

namespace
{

bool is_short_element(const char *arg)
{
    return arg[0] == '-' && arg[1] != '-';
}

bool is_long_element(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-';
}

/* Index (counted from optind) of the first element from optind on that satisfies pred,
 * or -1. */
int find_element(int argc, char *argv[], bool (*pred)(const char *))
{
    for (int i = optind; i < argc; i++)
    {
        if (pred(argv[i]))
            return i - optind;
    }
    return -1;
}

const struct option *find_long(const struct option *longopts, const char *name)
{
    for (const struct option *opt = longopts; opt && opt->name; opt++)
    {
        if (strcmp(opt->name, name) == 0)
            return opt;
    }
    return nullptr;
}

/* Whether the option element at argv[index] takes the element behind it as its argument. */
bool takes_next_element(char *argv[], int index, bool is_short, const char *optstring,
                        const struct option *longopts)
{
    const char *arg = argv[index];
    if (!is_short)
    {
        const struct option *opt = find_long(longopts, arg + 2);
        return opt && opt->has_arg;
    }
    char letter = arg[1];
    const char *entry = letter && letter != ':' ? strchr(optstring, letter) : nullptr;
    return entry && entry[1] == ':' && !arg[2];
}

/* Brings the option element at optind + skip (with its argument element, when it takes one)
 * in front of the `skip` non-option elements at optind. The non-options keep their order, so
 * once every option is read they stand from optind on in the order they had. */
void move_option_forward(int argc, char *argv[], int skip, int count)
{
    int first = optind + skip;
    if (first + count > argc)
        count = argc - first;
    std::rotate(argv + optind, argv + first, argv + first + count);
}

int parse_short(int argc, char *argv[], const char *optstring)
{
    const char *arg = argv[optind];
    char letter = arg[1];
    const char *entry = letter && letter != ':' ? strchr(optstring, letter) : nullptr;
    if (!entry)
        return '?';

    if (entry[1] != ':')
    {
        optind++;
        return letter;
    }

    if (arg[2])
    {
        optarg = argv[optind] + 2;
        optind++;
        return letter;
    }
    if (optind + 1 >= argc)
    {
        /* The option is consumed all the same; optind never passes argc. */
        optarg = nullptr;
        optind = argc;
        return '?';
    }
    optarg = argv[optind + 1];
    optind += 2;
    return letter;
}

int parse_long(int argc, char *argv[], const struct option *longopts)
{
    const struct option *opt = find_long(longopts, argv[optind] + 2);
    if (!opt)
        return '?';

    if (opt->has_arg)
    {
        if (optind + 1 >= argc)
            return '?';
        optarg = argv[optind + 1];
        optind += 2;
    }
    else
        optind++;

    if (!opt->flag)
        return opt->val;
    *opt->flag = opt->val;
    return 0;
}

} // namespace

int compat_getopt_long(int argc, char *argv[], const char *optstring, const struct option *longopts)
{
    if (optind == 0)
        optind = 1;
    if (argc < 2 || optind >= argc)
        return -1;

    int short_index = find_element(argc, argv, is_short_element);
    int long_index = find_element(argc, argv, is_long_element);
    if (short_index < 0 && long_index < 0)
        return -1;

    bool short_first = short_index >= 0 && (long_index < 0 || short_index < long_index);
    int index = short_first ? short_index : long_index;
    if (!optstring)
        optstring = "";
    if (index > 0)
    {
        bool with_arg = takes_next_element(argv, optind + index, short_first, optstring, longopts);
        move_option_forward(argc, argv, index, with_arg ? 2 : 1);
    }

    if (short_first)
        return parse_short(argc, argv, optstring);
    return parse_long(argc, argv, longopts);
}
