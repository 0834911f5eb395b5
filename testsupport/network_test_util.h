#pragma once

// The generated test networks (scripts/gen_test_networks.py) and the images
// the network tests and benchmarks feed them.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string testNetworkPath(const std::string& name)
{
    return std::string(PX_TEST_NETWORKS_DIR) + "/" + name;
}

// The bytes of a generated network; empty when it is missing.
inline std::vector<char> testNetworkBytes(const std::string& name)
{
    std::ifstream in(testNetworkPath(name), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
